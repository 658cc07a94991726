/*
 * Turns elements into a document of UTF-8 text through their meta classes and hands it to an
 * output. Both `serialize` calls choose roots and end in `writeDocument`, where a `DocumentWriter`
 * writes the roots with their contents, then the targets of references that are not yet in the
 * document. The whole text exists before the output gets it, so a text that cannot be written
 * leaves the output untouched. Proxies and null handles are passed over.
 */
#include "modelling/Xml.hpp"

#include "foundation/File.hpp"
#include "foundation/Xml.hpp"
#include "modelling/Collections.hpp"
#include "modelling/Messages.hpp"
#include "modelling/Meta.hpp"
#include "modelling/PropertySerializer.hpp"

#include <ostream>

namespace qx::zero::io {
namespace {

namespace xml = foundation::xml;

// An element's `id` and each `ref` to it both come from here, so that the two match when the
// document is read.
fl::ustring identifierOf(const ModelElement& element) {
    return fl::i18n::to_ustring(toString(element->identifier()));
}

bool isWritten(const ModelElement& element) {
    return element && !element->isProxy();
}

// `written_` holds what is in the document, at top level or nested, and `referenced_` what a
// reference still has to find there.
class DocumentWriter {
public:
    // Takes the pending targets from the end: if the only root A refers to B and then C, the order
    // is A, C, B, and whatever C refers to comes before B.
    std::string write(const std::vector<ModelElement>& roots) {
        writer_.open(u"model");
        for (const ModelElement& root : roots) {
            writeTopLevel(root);
        }
        while (!referenced_.empty()) {
            // Taken out before it is written, because writing it may push further targets and so
            // move the vector's contents.
            const ModelElement element = std::move(referenced_.back());
            referenced_.pop_back();
            writeTopLevel(element);
        }
        return writer_.finish();
    }

    std::size_t elements() const { return written_.size(); }

private:
    void writeTopLevel(const ModelElement& element) {
        // Tested here and not when a target is queued, so a target may be queued many times, or be
        // written inside its container in the meantime.
        if (isWritten(element) && !written_.contains(element.get())) {
            writeElement(element, {{u"package", element->getMetaClass()->getOwningPackage()->getUri()}});
        }
    }

    void writeElement(const ModelElement& element, xml::Writer::Attributes attributes = {}) {
        written_.insert(element.get());
        const fl::ustring identifier = identifierOf(element);
        attributes.insert(attributes.begin(), {u"id", identifier});
        writer_.open(fl::i18n::to_ustring(element->getMetaClass()->getQualifiedName()), attributes);
        for (const meta::Property& property : element->getMetaClass()->getAllProperties()) {
            if (element->hasPropertyValue(property)) {
                writeProperty(property, valuesOf(element, property));
            }
        }
        writer_.close();
    }

    // `values` must not be empty for a reference, which takes the first alone; `writeElement`
    // passes only properties that `hasPropertyValue` reports.
    void writeProperty(const meta::Property& property, const std::vector<Value>& values) {
        if (property->isComposite()) {
            writer_.open(property->getName());
            for (const Value& value : values) {
                // If all children are proxies, the property's tag stays empty, which the parser
                // accepts and sets nothing for.
                if (const auto child = value.as<ModelElement>(); isWritten(child)) {
                    writeElement(child);
                }
            }
            writer_.close();
        } else if (property->isReference()) {
            if (const auto target = values.front().as<ModelElement>(); isWritten(target)) {
                writer_.leaf(property->getName(), {{u"ref", identifierOf(target)}});
                referenced_.push_back(target);
            }
        } else {
            const auto& serializer =
                meta::PropertySerializerRegistry::getInstance()->getPropertySerializer(property->getType());
            for (const Value& value : values) {
                writer_.leaf(property->getName(), {}, serializer.write(value));
            }
        }
    }

    xml::Writer writer_;
    std::set<const ElementImpl*> written_;
    std::vector<ModelElement> referenced_;
};

std::size_t writeDocument(const std::vector<ModelElement>& roots, const SerializationOutput& output) {
    DocumentWriter writer;
    try {
        output.write(writer.write(roots));
    } catch (const xml::Error& failure) {
        reportException(qx0::messages::UnwritableText(failure.what()));
    }
    return writer.elements();
}

} // namespace

// Keeps a reference to the stream, which has to outlive the output; the same holds for the string
// below, while `forFile` keeps its own copy of the path.
SerializationOutput SerializationOutput::forStream(std::ostream& stream) {
    return SerializationOutput([&stream](std::string_view document) { stream << document << std::flush; });
}

SerializationOutput SerializationOutput::forUTF16String(fl::ustring& text) {
    return SerializationOutput([&text](std::string_view document) { text = fl::i18n::to_ustring(document); });
}

SerializationOutput SerializationOutput::forFile(const fl::filesystem::basic_path& file) {
    return SerializationOutput(
        [file](std::string_view document) { fl::filesystem::write_file(file, document); });
}

std::size_t XmlSerializer::serialize(const ModelElement& element, const SerializationOutput& output) const {
    if (!element) {
        reportException(qx0::messages::InvalidHandle());
    }
    return writeDocument({element}, output);
}

void XmlSerializer::serialize(const Model& model, const SerializationOutput& output) const {
    std::vector<ModelElement> roots = model->elements();
    // A contained element is written within its container's property, so only those without a
    // container start at top level.
    std::erase_if(roots, [](const ModelElement& element) { return element->basicContainer() != nullptr; });
    writeDocument(roots, output);
}

} // namespace qx::zero::io

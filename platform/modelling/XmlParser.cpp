#include "modelling/Xml.hpp"

#include "foundation/File.hpp"
#include "foundation/Xml.hpp"
#include "modelling/Builder.hpp"
#include "modelling/Messages.hpp"
#include "modelling/MetaRegistry.hpp"
#include "modelling/PropertySerializer.hpp"

#include <map>
#include <vector>

namespace qx::zero::io {
namespace {

namespace xml = foundation::xml;

[[noreturn]] void refuse(const char* before, fl::ustring_view name, const char* after) {
    throw xml::Error(before + (" '" + fl::i18n::to_string(name) + "' ") + after);
}

/// Below the document element, the tags of elements and of properties alternate.
class DocumentReader final : public xml::Handler {
public:
    DocumentReader(Model model, bool remap, xml::Meter* meter)
        : model_(std::move(model)), remap_(remap), meter_(meter) {}

    void startElement(const xml::Tag& tag) override {
        if (tag.depth == 0) {
            if (tag.name != u"model") {
                refuse("its document element", tag.name, "is not 'model'");
            }
        } else if (open_.empty() || open_.back().property) {
            beginElement(tag);
        } else {
            beginProperty(tag);
        }
    }

    void endElement(fl::ustring_view /*name*/, fl::ustring_view text) override {
        if (open_.empty()) {
            resolveReferences();
        } else if (open_.back().property) {
            endProperty(text);
        } else {
            finishElement();
        }
    }

    std::vector<ModelElement> takeTopLevelElements() { return std::move(topLevel_); }

private:
    struct Position {
        ModelElement element;
        meta::Property property;
        bool holdsElement = false; // whether the open property has received an element
        // The single values read so far, by the index of their property. An element's properties all
        // stand between its tags, so this is all that a property given twice needs to be known by.
        std::vector<bool> given;
    };

    void beginElement(const xml::Tag& tag) {
        if (!open_.empty()) {
            Position& owner = open_.back();
            if (!owner.property->isComposite()) {
                refuse("the property", owner.property->getName(), "cannot contain elements");
            }
            // Otherwise the last one would become the value, and the others stray elements of the model.
            if (!owner.property->isMany() && std::exchange(owner.holdsElement, true)) {
                refuse("the property", owner.property->getName(), "holds more than one element");
            }
        }
        const auto type = elementCast<meta::Class>(meta::MetaRegistry::getInstance()->getType(tag.name));
        const auto package = tag.find(u"package");
        if (!type || (package && *package != type->getOwningPackage()->getUri())) {
            reportException(qx0::messages::UnknownType(fl::ustring(tag.name)));
        }
        const fl::ustring_view written = tag.require(u"id");
        const std::optional<Uuid> identifier = parseUuid(fl::i18n::to_string(written));
        if (!identifier) {
            refuse("the identifier", written, "is malformed");
        }
        if (meter_ != nullptr) {
            meter_->charge({.objects = 1});
        }
        const ModelElement element = type->instantiateBuilder(model_)->create(remap_ ? Uuid() : *identifier);
        if (!byWrittenIdentifier_.emplace(*identifier, element).second) {
            refuse("the identifier", written, "occurs twice");
        }
        open_.push_back({element, {}, false, {}});
    }

    // Not before its end tag, because a map needs the element's key.
    void finishElement() {
        const ModelElement element = std::move(open_.back().element);
        open_.pop_back();
        if (open_.empty()) {
            topLevel_.push_back(element);
        } else {
            open_.back().element->setOrAdd(open_.back().property, Value::of(element));
        }
    }

    void beginProperty(const xml::Tag& tag) {
        Position& position = open_.back();
        position.property = position.element->getMetaClass()->getProperty(tag.name);
        position.holdsElement = false;
        // It is how two elements look once damage has taken out the tags between them.
        if (!position.property->isMany()) {
            const auto index = static_cast<std::size_t>(position.property->getIndex());
            if (index >= position.given.size()) {
                position.given.resize(index + 1);
            }
            if (position.given[index]) {
                refuse("the property", tag.name, "occurs twice");
            }
            position.given[index] = true;
        }
        if (position.property->isReference()) {
            references_.emplace_back(position, tag.require(u"ref"));
        }
    }

    void endProperty(fl::ustring_view text) {
        const meta::Property property = std::exchange(open_.back().property, {});
        if (!property->isComposite() && !property->isReference()) {
            const auto* serializers = meta::PropertySerializerRegistry::getInstance();
            open_.back().element->setOrAdd(
                property, serializers->getPropertySerializer(property->getType()).read(text));
        }
    }

    void resolveReferences() {
        for (const auto& [position, written] : references_) {
            const std::optional<Uuid> identifier = parseUuid(fl::i18n::to_string(written));
            const auto target =
                identifier ? byWrittenIdentifier_.find(*identifier) : byWrittenIdentifier_.end();
            if (target == byWrittenIdentifier_.end()) {
                refuse("the reference", written, "leads to no element");
            }
            position.element->setOrAdd(position.property, Value::of(target->second));
        }
    }

    Model model_;
    bool remap_;
    xml::Meter* meter_;
    std::vector<Position> open_;
    std::vector<ModelElement> topLevel_;
    // By the identifier that the document gives, parsed: its text takes several times the room, and a
    // document may hold an element for every file.
    std::map<Uuid, ModelElement> byWrittenIdentifier_;
    std::vector<std::pair<Position, fl::ustring>> references_;
};

template <class Parse>
std::vector<ModelElement> parseInto(const Model& model, bool remap, xml::Meter* meter, const Parse& parse) {
    const auto read = [&] {
        DocumentReader reader(model, remap, meter);
        try {
            parse(reader);
        } catch (const xml::Error& failure) {
            reportException(qx0::messages::InvalidDocument(failure.what()));
        }
        return reader.takeTopLevelElements();
    };
    // A transaction would keep a record of every element that the document makes, and a document may make
    // one for every file. A model that held nothing is undone by taking all away.
    if (model->isBlank()) {
        try {
            return read();
        } catch (...) {
            model->discardElements();
            throw;
        }
    }
    Transaction transaction = model->beginTransaction();
    auto elements = read();
    transaction.commit();
    return elements;
}

} // namespace

std::vector<ModelElement> XmlParser::parse(const xml::Source& document, xml::Meter& meter) const {
    return parseInto(model_, remap_, &meter,
                     [&](xml::Handler& reader) { xml::parse(document, reader, meter); });
}

std::vector<ModelElement> XmlParser::parseString(std::string_view document) const {
    return parseInto(model_, remap_, nullptr, [&](xml::Handler& reader) { xml::parse(document, reader); });
}

std::vector<ModelElement> XmlParser::parseString(fl::ustring_view document) const {
    return parseString(fl::i18n::to_string(document));
}

std::vector<ModelElement> XmlParser::parseFile(const fl::filesystem::basic_path& file) const {
    return parseString(fl::filesystem::File::open(file).readAll());
}

} // namespace qx::zero::io

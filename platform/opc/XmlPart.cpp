/*
 * Joins part streams to the XML parser and writer. Reading pulls bytes from the stream through a
 * source into the parser, which charges a meter; writing sends the writer's pieces through a
 * `MeasuredStream`, which charges one before passing them on. The overloads that take a part use
 * its package's `reading` and `writing` budgets for this.
 */
#include "opc/XmlPart.hpp"

namespace opc {
namespace {

namespace xml = foundation::xml;

class MeasuredStream final : public OutputStream {
public:
    MeasuredStream(std::unique_ptr<OutputStream> stream, xml::Meter& meter)
        : stream_(std::move(stream)), measure_(meter) {}

    // Measures first, so that a refused piece never reaches the stream beneath.
    void write(std::string_view bytes) override {
        try {
            measure_.follow(bytes);
        } catch (const xml::Error& failure) {
            throw model::UnreadablePackage(std::string("an XML part would hold what a reader refuses: ") +
                                           failure.what());
        }
        stream_->write(bytes);
    }

    void close() override { stream_->close(); }

private:
    std::unique_ptr<OutputStream> stream_;
    xml::Measure measure_;
};

} // namespace

xml::Source documentSource(InputStream& stream) {
    // Holds the stream by reference, so the source must not outlive it.
    return [&stream](std::span<char> buffer) { return stream.read(buffer); };
}

void readXml(InputStream& stream, xml::Meter& meter, xml::Handler& handler) {
    try {
        xml::parse(documentSource(stream), handler, meter);
    } catch (const xml::Error& failure) {
        throw Exception(std::string("an XML part is malformed (") + failure.what() + ")");
    }
}

void readXmlChildren(InputStream& stream, xml::Meter& meter,
                     const std::function<void(const xml::Tag&)>& onChild) {
    struct Children final : xml::Handler {
        void startElement(const xml::Tag& tag) override {
            // The document element has depth 0, so this passes over it and everything below its
            // children.
            if (tag.depth == 1) {
                visit(tag);
            }
        }
        std::function<void(const xml::Tag&)> visit;
    } children;
    children.visit = onChild;
    readXml(stream, meter, children);
}

void readXmlChildren(const model::Part& part, const std::function<void(const xml::Tag&)>& onChild) {
    // The temporary stream lives until the full expression ends, which covers the whole parse.
    readXmlChildren(*part.getInputStream(), part.getPackage().reading(), onChild);
}

std::unique_ptr<OutputStream> measured(std::unique_ptr<OutputStream> stream, xml::Meter& meter) {
    return std::make_unique<MeasuredStream>(std::move(stream), meter);
}

std::unique_ptr<OutputStream> getXmlOutputStream(const model::Part& part) {
    return measured(part.getOutputStream(), part.getPackage().writing());
}

void writeXml(OutputStream& stream, const std::function<void(xml::Writer&)>& compose) {
    xml::Writer writer([&stream](std::string_view piece) { stream.write(piece); });
    try {
        compose(writer);
    } catch (const xml::Error& failure) {
        throw Exception(std::string("XML cannot hold the text '") + failure.what() + "'");
    }
    // `finish` hands over what the writer still holds, so it has to come before `close`. When
    // `compose` throws, neither is reached, and the part keeps the content it had.
    stream.write(writer.finish());
    stream.close();
}

void writeXml(const model::Part& part, const std::function<void(xml::Writer&)>& compose) {
    writeXml(*getXmlOutputStream(part), compose);
}

} // namespace opc

#include "opc/XmlPart.hpp"

#include "opc/Exception.hpp"

namespace opc {

namespace xml = foundation::xml;

xml::Source documentSource(InputStream& stream) {
    return [&stream, size = std::uint64_t{0}](std::span<char> buffer) mutable {
        return StreamHelper::readDocumentPiece(stream, buffer, size);
    };
}

void readXml(InputStream& stream, xml::Handler& handler) {
    try {
        xml::parse(documentSource(stream), handler);
    } catch (const xml::Error& failure) {
        throw Exception(std::string("an XML part is malformed (") + failure.what() + ")");
    }
}

void readXmlChildren(InputStream& stream, const std::function<void(const xml::Tag&)>& onChild) {
    struct Children final : xml::Handler {
        void startElement(const xml::Tag& tag) override {
            if (tag.depth == 1) {
                visit(tag);
            }
        }
        std::function<void(const xml::Tag&)> visit;
    } children;
    children.visit = onChild;
    readXml(stream, children);
}

void writeXml(OutputStream& stream, const std::function<void(xml::Writer&)>& compose) {
    xml::Writer writer([&stream](std::string_view piece) { stream.write(piece); });
    try {
        compose(writer);
    } catch (const xml::Error& failure) {
        throw Exception(std::string("XML cannot hold the text '") + failure.what() + "'");
    }
    stream.write(writer.finish());
    stream.close();
}

} // namespace opc

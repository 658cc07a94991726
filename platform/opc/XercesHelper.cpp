/*
 * Builds DOM documents of elements and attributes, and turns them into XML by walking the tree
 * from the document element down. A caller creates a document, appends elements to it and then
 * writes it out; `writeXml` supplies the writer for the walk and ends the stream.
 */
#include "opc/XercesHelper.hpp"

#include "opc/XmlPart.hpp"

#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>

namespace opc::model {
namespace {

namespace xml = foundation::xml;
using namespace xercesc;

// Xerces gives null for an element in no namespace, and a view cannot be made from null.
fl::ustring_view namespaceOf(const DOMElement& element) {
    return element.getNamespaceURI() != nullptr ? element.getNamespaceURI() : u"";
}

// Declares a namespace only where it differs from the parent's. Under a root in `urn:a`, a child
// in no namespace gets an empty `xmlns`, and that child's own children in none get no declaration.
void write(xml::Writer& writer, const DOMElement& element, fl::ustring_view outerNamespace) {
    std::vector<xml::Attribute> attributes;
    if (namespaceOf(element) != outerNamespace) {
        attributes.push_back({u"xmlns", namespaceOf(element)});
    }
    const DOMNamedNodeMap& nodes = *element.getAttributes();
    for (XMLSize_t i = 0; i < nodes.getLength(); ++i) {
        attributes.push_back({nodes.item(i)->getNodeName(), nodes.item(i)->getNodeValue()});
    }

    const DOMElement* child = element.getFirstElementChild();
    if (child == nullptr) {
        writer.leaf(element.getTagName(), attributes);
        return;
    }
    writer.open(element.getTagName(), attributes);
    for (; child != nullptr; child = child->getNextElementSibling()) {
        write(writer, *child, namespaceOf(element));
    }
    writer.close();
}

} // namespace

XercesHelper::Document XercesHelper::createDocument(const fl::ustring& namespaceUri,
                                                    const fl::ustring& rootName) {
    xml::initialize();
    Document document(DOMImplementation::getImplementation()->createDocument());
    document->setXmlStandalone(true);
    document->appendChild(document->createElementNS(namespaceUri.c_str(), rootName.c_str()));
    return document;
}

DOMElement& XercesHelper::appendElement(DOMElement& parent, const char16_t* name) {
    // The parent's own document must create the element, as a DOM refuses nodes of another. That
    // document also owns it, so the reference returned lasts no longer than the document.
    DOMElement* element = parent.getOwnerDocument()->createElement(name);
    parent.appendChild(element);
    return *element;
}

void XercesHelper::writeDocumentToStream(const Document& document, OutputStream& stream) {
    writeXml(stream, [&](xml::Writer& writer) { write(writer, *document->getDocumentElement(), u""); });
}

} // namespace opc::model

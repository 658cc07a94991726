// Writes parts from W3C DOM documents, for clients that keep XML of their own in a package.
//
// The documents are the kind that packages hold: elements and attributes, without text.
#pragma once

#include "foundation/Text.hpp"
#include "opc/Streams.hpp"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <memory>

namespace opc::model {

struct XercesHelper {
    struct Release {
        void operator()(xercesc::DOMDocument* document) const { document->release(); }
    };
    using Document = std::unique_ptr<xercesc::DOMDocument, Release>;

    /// A standalone document with nothing but its document element.
    static Document createDocument(const fl::ustring& namespaceUri, const fl::ustring& rootName);

    /// Appends an element that is in no namespace.
    static xercesc::DOMElement& appendElement(xercesc::DOMElement& parent, const char16_t* name);

    /// Closes the stream.
    static void writeDocumentToStream(const Document& document, OutputStream& stream);
};

} // namespace opc::model

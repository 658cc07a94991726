// Reading and writing parts as streams of XML, with every fault turned into an `opc::Exception`.
#pragma once

#include "foundation/Xml.hpp"
#include "opc/Streams.hpp"

#include <functional>

namespace opc {

/// The bytes of an XML part as the parser pulls them, so that the part is never held whole.
foundation::xml::Source documentSource(InputStream& stream);

void readXml(InputStream& stream, foundation::xml::Handler& handler);

/// For the flat documents: hands over each child of the document element.
void readXmlChildren(InputStream& stream, const std::function<void(const foundation::xml::Tag&)>& onChild);

/// Makes what `compose` writes the content of `stream`, and closes the stream.
void writeXml(OutputStream& stream, const std::function<void(foundation::xml::Writer&)>& compose);

} // namespace opc

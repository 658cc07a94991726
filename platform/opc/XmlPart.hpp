// Reading and writing parts as streams of XML, with every fault turned into an `opc::Exception`. What
// reading a part costs is charged to a meter, which for the parts of a package is its budget.
#pragma once

#include "foundation/Xml.hpp"
#include "opc/Package.hpp"

#include <functional>

namespace opc {

/// The bytes of an XML part as the parser pulls them, so that the part is never held whole.
foundation::xml::Source documentSource(InputStream& stream);

void readXml(InputStream& stream, foundation::xml::Meter& meter, foundation::xml::Handler& handler);

/// For the flat documents: hands over each child of the document element.
void readXmlChildren(InputStream& stream, foundation::xml::Meter& meter,
                     const std::function<void(const foundation::xml::Tag&)>& onChild);
void readXmlChildren(const model::Part& part,
                     const std::function<void(const foundation::xml::Tag&)>& onChild);

/// Charges the meter what reading the XML written through it will cost, and throws
/// `model::UnreadablePackage` where that XML holds a piece that a reader would refuse.
std::unique_ptr<OutputStream> measured(std::unique_ptr<OutputStream> stream, foundation::xml::Meter& meter);

/// The output stream of an XML part, charging what reading it will cost to its package.
std::unique_ptr<OutputStream> getXmlOutputStream(const model::Part& part);

/// Makes what `compose` writes the content of `stream`, and closes the stream.
void writeXml(OutputStream& stream, const std::function<void(foundation::xml::Writer&)>& compose);
void writeXml(const model::Part& part, const std::function<void(foundation::xml::Writer&)>& compose);

} // namespace opc

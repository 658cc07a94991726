#include "common/ElementPart.hpp"

#include "modelling/Xml.hpp"
#include "opc/OutputStreamSink.hpp"
#include "opc/XmlPart.hpp"

#include <boost/iostreams/stream.hpp>

namespace zvcache {

namespace io = qx::zero::io;

qx::zero::ModelElement deserializeElementFromPart(const qx::zero::Model& model,
                                                  const opc::model::Part& part) {
    io::XmlParser parser;
    parser.setTargetModel(model);
    parser.setShouldRemapUuids(true);
    const auto content = part.getInputStream();
    const auto elements = parser.parse(opc::documentSource(*content), part.getPackage().reading());
    return elements.empty() ? qx::zero::ModelElement() : elements.front();
}

void writeElementToPart(const qx::zero::ModelElement& element, const opc::model::Part& part) {
    const auto content = opc::getXmlOutputStream(part);
    boost::iostreams::stream<opc::OutputStreamSink> stream(content.get());
    // A standard stream swallows the failures of its sink unless it is told otherwise.
    stream.exceptions(std::ios::badbit);
    part.getPackage().writing().charge(
        opc::Budget::Kind::elements,
        io::XmlSerializer().serialize(element, io::SerializationOutput::forStream(stream)));
    stream.close();
    content->close();
}

} // namespace zvcache

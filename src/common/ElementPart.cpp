#include "common/ElementPart.hpp"

#include "modelling/Xml.hpp"
#include "opc/OutputStreamSink.hpp"
#include "opc/XmlPart.hpp"

#include <boost/iostreams/stream.hpp>

namespace zvcache {

namespace io = qx::zero::io;

qx::zero::ModelElement deserializeElementFromStream(const qx::zero::Model& model, opc::InputStream& stream) {
    io::XmlParser parser;
    parser.setTargetModel(model);
    parser.setShouldRemapUuids(true);
    const auto elements = parser.parse(opc::documentSource(stream));
    return elements.empty() ? qx::zero::ModelElement() : elements.front();
}

void writeElementToPart(const qx::zero::ModelElement& element, const opc::model::Part& part) {
    const auto content = part.getOutputStream();
    boost::iostreams::stream<opc::OutputStreamSink> stream(content.get());
    // A standard stream swallows the failures of its sink unless it is told otherwise.
    stream.exceptions(std::ios::badbit);
    io::XmlSerializer().serialize(element, io::SerializationOutput::forStream(stream));
    stream.close();
    content->close();
}

} // namespace zvcache

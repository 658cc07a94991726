#include "common/ElementPart.hpp"

#include "modelling/Xml.hpp"
#include "opc/OutputStreamSink.hpp"
#include "opc/XmlPart.hpp"

#include <boost/iostreams/stream.hpp>

namespace zvcache {

namespace {

namespace io = qx::zero::io;

/// Charges the budget what the part costs as what it holds asks.
class Meter final : public foundation::xml::Meter {
public:
    Meter(opc::Budget& budget, Rows rows) : budget_(budget), whole_(budget), rows_(rows) {}

    void charge(const foundation::xml::Cost& cost) override {
        rows_ == Rows::perFile ? budget_.charge(cost) : whole_.charge(cost);
    }

private:
    opc::Budget& budget_;
    opc::WholePart whole_;
    Rows rows_;
};

} // namespace

qx::zero::ModelElement deserializeElementFromPart(const qx::zero::Model& model, const opc::model::Part& part,
                                                  Rows rows) {
    io::XmlParser parser;
    parser.setTargetModel(model);
    parser.setShouldRemapUuids(true);
    const auto content = part.getInputStream();
    Meter meter(part.getPackage().reading(), rows);
    const auto elements = parser.parse(opc::documentSource(*content), meter);
    return elements.empty() ? qx::zero::ModelElement() : elements.front();
}

void writeElementToPart(const qx::zero::ModelElement& element, const opc::model::Part& part, Rows rows) {
    Meter meter(part.getPackage().writing(), rows);
    const auto content = opc::measured(part.getOutputStream(), meter);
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

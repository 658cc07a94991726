/*
 * Reads and writes the properties of a package, which lie in two XML parts but in one map here,
 * keyed by element name. `getCoreProperties` collects both parts into that map, and
 * `setCoreProperties` spreads it over them again, creating a part that the package lacks. Both
 * charge their cost to the package's own budgets through a `WholePart`.
 */
#include "opc/CoreProperties.hpp"

#include "opc/Package.hpp"
#include "opc/XmlPart.hpp"

#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/time_formatters.hpp>

namespace opc::kvservices {
namespace {

namespace xml = foundation::xml;

// The relationship type is what finds an existing part; the name and the content type serve only
// to create one.
struct PropertiesPart {
    const char16_t* name;
    const char16_t* contentType;
    const char16_t* relationshipType;
};

constexpr PropertiesPart corePart{
    u"/properties/core.xml", u"application/vnd.openxmlformats-package.core-properties+xml",
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"};
constexpr PropertiesPart hostPart{u"/properties/host.xml", u"application/vnd.kelvane.host-properties+xml",
                                  u"https://schemas.kelvane.example/package/relationships/host-properties"};

// Goes by the first relationship of the type, so a part that another writer put under a different
// name is found too.
std::optional<model::Part> find(model::Package& package, const PropertiesPart& part) {
    const auto relationships = package.getRelationshipsByType(part.relationshipType);
    if (relationships.empty()) {
        return std::nullopt;
    }
    return package.getPart(model::PartName(relationships.front().getTargetURI()));
}

// An existing part keeps its name and content type; only a missing one gets those of the
// description.
model::Part findOrCreate(model::Package& package, const PropertiesPart& part) {
    if (const auto existing = find(package, part)) {
        return *existing;
    }
    package.createInternalRelationship(part.relationshipType, model::URI(part.name));
    return package.createPart(model::PartName(part.name), model::ContentType(part.contentType));
}

// Gives whole seconds, since `time_t` holds no fraction here. Boost's string names no zone, so the
// 'Z' that marks it as UTC is added.
fl::ustring format(CoreProperties::Time time) {
    const auto utc = boost::posix_time::from_time_t(std::chrono::system_clock::to_time_t(time));
    return fl::i18n::to_ustring(boost::posix_time::to_iso_extended_string(utc) + 'Z');
}

// Keeps the text of each element by its name, at whatever depth; the last one wins if a name
// occurs again. The getters ask for `title`, not `dc:title`, so the names have to arrive without
// their prefix.
struct ValueCollector final : xml::Handler {
    void startElement(const xml::Tag& /*tag*/) override {}
    void endElement(fl::ustring_view name, fl::ustring_view text) override {
        values[fl::ustring(name)] = text;
    }

    std::map<fl::ustring, fl::ustring> values;
};

} // namespace

void CoreProperties::setCreated(Time time) {
    values_[u"created"] = format(time);
}

void CoreProperties::setModified(Time time) {
    values_[u"modified"] = format(time);
}

// Looks up without inserting, and gives an empty string for a name that is missing.
fl::ustring CoreProperties::get(const fl::ustring& element) const {
    const auto found = values_.find(element);
    return found == values_.end() ? fl::ustring() : found->second;
}

CoreProperties CorePropertiesManager::getCoreProperties() const {
    ValueCollector collector;
    // The host part comes second, so its value would replace one of the same name from the core
    // part. A part that is missing adds nothing.
    for (const PropertiesPart& description : {corePart, hostPart}) {
        if (const auto part = find(*package_, description)) {
            // Holds no sum of its own: both parts add to the one reading budget of the package,
            // and so share its `wholeText`.
            WholePart meter(package_->reading());
            readXml(*part->getInputStream(), meter, collector);
        }
    }
    CoreProperties properties;
    properties.values_ = std::move(collector.values);
    return properties;
}

// Writes both parts in full from `properties` alone, so a value that is missing there is written
// empty. To change a single value, start from what `getCoreProperties` gives.
void CorePropertiesManager::setCoreProperties(const CoreProperties& properties) {
    WholePart meter(package_->writing());
    const auto output = [&](const PropertiesPart& part) {
        return measured(findOrCreate(*package_, part).getOutputStream(), meter);
    };
    writeXml(*output(corePart), [&](xml::Writer& writer) {
        writer.open(
            u"cp:coreProperties",
            {{u"xmlns:cp", u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
             {u"xmlns:dc", u"http://purl.org/dc/elements/1.1/"},
             {u"xmlns:dcterms", u"http://purl.org/dc/terms/"},
             {u"xmlns:xsi", u"http://www.w3.org/2001/XMLSchema-instance"}});
        writer.leaf(u"dc:title", {}, properties.getTitle());
        writer.leaf(u"cp:version", {}, properties.getVersion());
        for (const fl::ustring time : {u"created", u"modified"}) {
            // A time that is not set is left out, as an empty text would not be a date of the type
            // that the element declares.
            if (!properties.get(time).empty()) {
                writer.leaf(u"dcterms:" + time, {{u"xsi:type", u"dcterms:W3CDTF"}}, properties.get(time));
            }
        }
    });
    writeXml(*output(hostPart), [&](xml::Writer& writer) {
        writer.open(u"hostProperties",
                    {{u"xmlns", u"https://schemas.kelvane.example/package/host-properties"}});
        writer.leaf(u"contentType", {}, properties.getContentType());
        writer.leaf(u"release", {}, properties.getVARNIXRelease());
    });
}

} // namespace opc::kvservices

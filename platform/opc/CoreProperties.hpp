// The core properties of a package, in two parts:
//
//     /properties/core.xml   title, version and times, as ECMA-376 defines them
//     /properties/host.xml   the host's release and the package's content type, which it has no place for
#pragma once

#include "foundation/Text.hpp"

#include <chrono>
#include <map>

namespace opc::model {
class Package;
}

namespace opc::kvservices {

class CoreProperties {
public:
    using Time = std::chrono::system_clock::time_point;

    CoreProperties() = default;
    CoreProperties(const fl::ustring& contentType, const fl::ustring& title, const fl::ustring& release)
        : values_{{u"contentType", contentType}, {u"title", title}, {u"release", release}} {}

    fl::ustring getContentType() const { return get(u"contentType"); }
    fl::ustring getTitle() const { return get(u"title"); }
    fl::ustring getVersion() const { return get(u"version"); }
    fl::ustring getVARNIXRelease() const { return get(u"release"); }

    /// As stored, in UTC: "2026-12-26T12:00:00Z".
    fl::ustring getCreated() const { return get(u"created"); }
    fl::ustring getModified() const { return get(u"modified"); }

    void setVersion(const fl::ustring& version) { values_[u"version"] = version; }
    void setVARNIXRelease(const fl::ustring& release) { values_[u"release"] = release; }
    void setCreated(Time time);
    void setModified(Time time);

private:
    friend class CorePropertiesManager;
    fl::ustring get(const fl::ustring& element) const;

    std::map<fl::ustring, fl::ustring> values_; // by the name of the XML element
};

class CorePropertiesManager {
public:
    /// The package has to be open only when the properties are read or written.
    explicit CorePropertiesManager(model::Package* package) : package_(package) {}

    /// A property that the package lacks is empty.
    CoreProperties getCoreProperties() const;
    void setCoreProperties(const CoreProperties& properties);

private:
    model::Package* package_;
};

} // namespace opc::kvservices

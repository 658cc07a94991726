#include "common/PackageNames.hpp"

#include "services/Release.hpp"

namespace mdlref {
namespace {

using opc::model::ContentType;
using opc::model::PartName;

struct InfoPart {
    const char16_t* partName;
    const char16_t* name; // in its content type and in its relationship
    const char16_t* year;

    ContentType contentType(const zvsvString& category = getProtectedZvsvString()) const {
        return ContentType(getContentType(name, u"xml", category));
    }
    fl::ustring relationship(const zvsvString& category = getProtectedZvsvString()) const {
        return getRelationshipType(name, year, category);
    }
};

constexpr InfoPart signatures{u"/info/partSignatures.xml", u"partSignatures", u"2012"};
constexpr InfoPart partInformation{u"/info/partInformation.xml", u"partInformation", u"2019"};
constexpr InfoPart browser{u"/info/currentFolderBrowser.xml", u"currentFolderBrowser", u"2013"};
constexpr InfoPart encryption{u"/info/encryption.xml", u"encryptionHashesIVs", u"2013"};
constexpr InfoPart graphicalInterface{u"/info/graphicalInterface.xml", u"graphicalInterface", u"2012"};
constexpr InfoPart structuralChecksums{u"/info/structuralChecksums.xml", u"structuralChecksums", u"2018"};

fl::ustring schemaUri(const fl::ustring& path) {
    return fl::ustring(zvu::schemaBaseUri) + u"zorvel/" + path;
}

} // namespace

zvsvString getPackagedZvsvString() {
    return u"zorvelcache";
}

zvsvString getProtectedZvsvString() {
    return u"protected";
}

zvsvString getPackagedTempFileExtension() {
    return u".packagedMdlMisc";
}

zvsvString getProtectedTempFileExtension() {
    return u".protectedMdlMisc";
}

zvsvString getRelationshipType(const zvsvString& name, const zvsvString& year, const zvsvString& category) {
    return schemaUri(category + u'/' + year + u"/relationships/" + name);
}

zvsvString getContentType(const zvsvString& name, const zvsvString& extension,
                          const std::vector<zvsvString>& parameters, const zvsvString& category) {
    zvsvString type = u"application/vnd.kelvane.zorvel." + category + u'.' + name;
    if (!extension.empty()) {
        type += u'+' + extension;
    }
    for (const zvsvString& parameter : parameters) {
        type += u';' + parameter;
    }
    return type;
}

zvsvString getContentType(const zvsvString& name, const zvsvString& extension, const zvsvString& category) {
    return getContentType(name, extension, {}, category);
}

fl::ustring getXmlNamespace(const fl::ustring& name, const fl::ustring& year) {
    return schemaUri(year + u'/' + name);
}

PartName getSignaturePartName() {
    return PartName(signatures.partName);
}

ContentType getSignaturePartContentType(const zvsvString& category) {
    return signatures.contentType(category);
}

fl::ustring getSignaturePartRelationship(const zvsvString& category) {
    return signatures.relationship(category);
}

PartName getPartInformationPartName() {
    return PartName(partInformation.partName);
}

ContentType getPartInformationPartContentType(const zvsvString& category) {
    return partInformation.contentType(category);
}

fl::ustring getPartInformationPartRelationship(const zvsvString& category) {
    return partInformation.relationship(category);
}

PartName getCurrentFolderBrowserPartName() {
    return PartName(browser.partName);
}

ContentType getCurrentFolderBrowserPartContentType(const zvsvString& category) {
    return browser.contentType(category);
}

fl::ustring getCurrentFolderBrowserPartRelationship(const zvsvString& category) {
    return getRelationshipType(browser.name, getCurrentFolderBrowserRelationshipYear(category), category);
}

zvsvString getCurrentFolderBrowserRelationshipYear(const zvsvString& category) {
    return category == getPackagedZvsvString() ? u"2016" : browser.year;
}

PartName getEncryptionPartName() {
    return PartName(encryption.partName);
}

ContentType getEncryptionPartContentType() {
    return encryption.contentType();
}

fl::ustring getEncryptionPartRelationship() {
    return encryption.relationship();
}

PartName getGraphicalInterfacePartName() {
    return PartName(graphicalInterface.partName);
}

ContentType getGraphicalInterfacePartContentType() {
    return graphicalInterface.contentType();
}

fl::ustring getGraphicalInterfacePartRelationship() {
    return graphicalInterface.relationship();
}

PartName getStructuralChecksumPartName() {
    return PartName(structuralChecksums.partName);
}

ContentType getStructuralChecksumPartContentType() {
    return structuralChecksums.contentType();
}

fl::ustring getStructuralChecksumPartRelationship() {
    return structuralChecksums.relationship();
}

fl::ustring getPartNameFromRelationship(const opc::model::Relationship& relationship) {
    return opc::model::URI::encodeComponent(relationship.getTargetURI().toString(), u"/+@%");
}

bool partMatchesReleaseAndPlatform(const opc::model::Part& part, const zvsvString& release,
                                   const zvsvString& platform) {
    const ContentType& type = part.getContentType();
    return type.getParameterValue(u"release") == release && type.getParameterValue(u"platform") == platform;
}

} // namespace mdlref

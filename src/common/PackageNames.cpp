#include "common/PackageNames.hpp"

#include "services/Release.hpp"

#include <algorithm>
#include <climits>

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

std::string shown(fl::ustring_view file) {
    constexpr std::size_t enough = 200;
    return '\'' + fl::i18n::to_string(file.substr(0, enough)) + (file.size() > enough ? "...'" : "'");
}

bool isTooLongForAFile(fl::ustring_view file) {
    if (fl::i18n::utf8_size(file) >= PATH_MAX) {
        return true;
    }
    for (std::size_t start = 0; start <= file.size();) {
        const std::size_t end = std::min(file.find(u'/', start), file.size());
        if (fl::i18n::utf8_size(file.substr(start, end - start)) > NAME_MAX) {
            return true;
        }
        start = end + 1;
    }
    return false;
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

std::optional<std::string> whyNoFilesCanHave(std::span<const std::span<const fl::ustring>> relationships) {
    // The paths by pointer: a package of many files would otherwise hold every path once more, and a view
    // takes twice the room.
    struct File {
        const fl::ustring* name;
        std::size_t relationship;
    };
    std::vector<File> sorted;
    std::size_t count = 0;
    for (const auto& files : relationships) {
        count += files.size();
    }
    sorted.reserve(count);
    for (std::size_t relationship = 0; relationship < relationships.size(); ++relationship) {
        for (const fl::ustring& file : relationships[relationship]) {
            if (isTooLongForAFile(file)) {
                return "the name " + shown(file) + " is too long for a file";
            }
            sorted.push_back({&file, relationship});
        }
    }
    const auto byName = [](const File& left, const File& right) {
        return fl::less_by_units(*left.name, *right.name);
    };
    const auto byRelationship = [](const File& left, const File& right) {
        return left.relationship < right.relationship;
    };
    const auto ofOneRelationship = [](const File& left, const File& right) {
        return left.relationship == right.relationship;
    };
    std::sort(sorted.begin(), sorted.end(), byName);
    for (auto file = sorted.begin(); file != sorted.end();) {
        // Those of this name, which are hardly ever more than one.
        const auto others = std::find_if(std::next(file), sorted.end(),
                                         [&](const File& other) { return *other.name != *file->name; });
        std::sort(file, others, byRelationship);
        if (std::adjacent_find(file, others, ofOneRelationship) != others) {
            return "it holds two files " + shown(*file->name);
        }
        const fl::ustring asFolder = *file->name + u'/';
        const auto below = std::lower_bound(others, sorted.end(), File{&asFolder, 0}, byName);
        if (below != sorted.end() && below->name->starts_with(asFolder)) {
            return "it holds both the file " + shown(*file->name) + " and " + shown(*below->name);
        }
        file = others;
    }
    return std::nullopt;
}

std::optional<std::string> whyNoFilesCanHave(std::span<const fl::ustring> files) {
    return whyNoFilesCanHave(std::span(&files, 1));
}

} // namespace mdlref

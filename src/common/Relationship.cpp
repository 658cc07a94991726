#include "common/Relationship.hpp"

#include "common/PackageNames.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "foundation/Xml.hpp"
#include "model/InfoFile.hpp"

#include <algorithm>

namespace mdlref {
namespace {

namespace fs = fl::filesystem;
using foundation::core::except::raise;

/// How much of a file's folder is left behind when the file goes into a package.
std::size_t lengthOfLocalPrefix(const fs::basic_path& searchRoot, const fs::basic_path& relativeFolder) {
    if (relativeFolder.empty()) {
        return searchRoot.text().size() + 1;
    }
    // The last occurrence, as whole components: the cache folder's own path may contain the same text.
    const fl::ustring components = (fs::basic_path(u"/") / relativeFolder).text() + u'/';
    const std::size_t length = (u'/' + searchRoot.text() + u'/').rfind(components);
    if (length == fl::ustring::npos || components.find(u"/../") != fl::ustring::npos) {
        raise(Zorvel::cache::folderOutsideSearchRoot(searchRoot.text(), relativeFolder.text()));
    }
    return length;
}

/// The folders of build tools, which no kind collects from.
const std::set<fl::ustring>& foldersOfTools() {
    static const std::set<fl::ustring> names{u"kpl", u"qcggen_kpl"};
    return names;
}

std::vector<std::optional<fl::ustring>> segmentsOf(const fs::basic_path& folder) {
    std::vector<std::optional<fl::ustring>> segments;
    for (const fl::ustring_view segment : fl::split(folder.text(), u'/')) {
        if (!segment.empty()) {
            segments.emplace_back(segment);
        }
    }
    return segments;
}

} // namespace

bool CollectedNames::contains(const std::vector<fl::ustring_view>& segments) const {
    const std::size_t folders = segments.size() - 1;
    if (isEmpty_ || segments.empty() || folders < leading_.size() ||
        (!anyDepth_ && folders != leading_.size())) {
        return false;
    }
    for (std::size_t i = 0; i < leading_.size(); ++i) {
        if (leading_[i] && *leading_[i] != segments[i]) {
            return false;
        }
    }
    for (std::size_t i = leading_.size(); i < folders; ++i) {
        if (unenteredFolders_.contains(fl::ustring(segments[i]))) {
            return false;
        }
    }
    return !onlyFile_ || *onlyFile_ == segments.back();
}

Relationship& getRelationship(const fl::ustring& key) {
    return *zvcache::ZVCacheFactory<RelationshipMakerInterface>::Instance().getOrCreate(key);
}

const Relationship& getRelationship(const fl::ustring& key, const zvcache::ZVCacheInfoRoot& record) {
    Relationship& kind = getRelationship(key);
    kind.setTargetSuffix(record->getTargetSuffix());
    return kind;
}

void Relationship::populate(const zvcache::ZVCacheInfoRoot& record) {
    resetDataMembers();
    process(record);
    // Only collecting needs them, and they hold every path once more.
    decltype(restoredPlaces)().swap(restoredPlaces);
}

void Relationship::resetDataMembers() {
    collectedFiles.clear();
    restoredPlaces.clear();
    // The object is shared, and one model's exclusions must not drop another model's files.
    excludedExtensions.clear();
}

fl::ustring Relationship::getRelationshipName(const fl::ustring& release, const fl::ustring& platform) const {
    return baseName + (usesTargetSuffix ? u'_' + targetSuffix : u"") +
           (qualifiedByReleasePlatform ? u'_' + release + u'_' + platform : u"");
}

fl::ustring Relationship::getInternalRelationshipType(const fl::ustring& release,
                                                      const fl::ustring& platform) const {
    return getRelationshipType(getRelationshipName(release, platform), releaseYear, getPackagedZvsvString());
}

fl::ustring Relationship::getPartPrefix(const fl::ustring& release, const fl::ustring& platform) const {
    return qualifiedByReleasePlatform ? u'/' + release + u'/' + platform : u"";
}

std::vector<zvsvString> Relationship::getPartProperties(const fl::ustring& release,
                                                        const fl::ustring& platform) const {
    if (!partPropertiesByReleasePlatform) {
        return {};
    }
    return {u"platform=" + platform, u"release=" + release};
}

opc::model::PartName Relationship::getInternalPartName(const fl::ustring& release,
                                                       const fl::ustring& platform) const {
    return opc::model::PartName(getPartPrefix(release, platform) + fixedPartName);
}

opc::model::ContentType Relationship::getInternalContentType(const fl::ustring& release,
                                                             const fl::ustring& platform) const {
    return opc::model::ContentType(
        getContentType(getRelationshipName(release, platform), getExtension(fixedPartName),
                       getPartProperties(release, platform), getPackagedZvsvString()));
}

fl::ustring Relationship::getExtension(const fl::ustring& fileName) {
    const fl::ustring extension = Path(fileName).extension();
    return (extension.size() > 1 ? extension : getPackagedTempFileExtension()).substr(1);
}

fl::ustring Relationship::getDestination(const fl::ustring& release, const fl::ustring& platform,
                                         const FileData& file) const {
    fl::ustring folder(file.packageFolder());
    if (!folder.empty()) {
        folder += u'/';
    }
    if (zvcache::getPlatformString(false) == u"win64") {
        std::replace(folder.begin(), folder.end(), u'\\', u'/');
    }
    return getPartPrefix(release, platform) + u'/' + group + u'/' + getRelationshipName(release, platform) +
           u'/' + folder + Path(file.sourcePath).filename();
}

fl::ustring_view FileData::packageFolder() const {
    const fl::ustring_view tail = place();
    const std::size_t nameStart = tail.rfind(u'/');
    return nameStart == fl::ustring_view::npos ? fl::ustring_view() : tail.substr(0, nameStart);
}

void Relationship::addFileToList(const Path& file, const Path& relativeFolder, const Path& searchRoot) {
    const std::size_t nameStart = file.parent_path().text().size();
    FileData data{file.text(), nameStart};
    if (keepSubFolders) {
        // The folder starts after a slash, so the place of a file directly below it starts at the name's.
        data.folderStart = std::min(nameStart, lengthOfLocalPrefix(searchRoot, relativeFolder));
    }
    if (!foundation::xml::canHold(data.place())) {
        raise(Zorvel::cache::unsupportedFileName(file.text()));
    }
    const fl::ustring_view place = data.place();
    if (const auto taken = restoredPlaces.find(place); taken != restoredPlaces.end()) {
        // A kind that keeps no folders would store both files and restore them into one.
        if (taken->second->sourcePath != data.sourcePath) {
            raise(Zorvel::cache::filesOfOneName(taken->second->sourcePath, data.sourcePath));
        }
        return;
    }
    // A file that two searches find keeps the place of the first, and only that place is taken.
    if (const auto [kept, isNew] = collectedFiles.insert(std::move(data)); isNew) {
        restoredPlaces.emplace(kept->place(), &*kept);
    }
}

bool Relationship::entersFolderNamed(const fl::ustring& name) const {
    return !foldersOfTools().contains(name) && !excludedFolders.contains(name);
}

bool Relationship::isExcluded(const Path& file) const {
    // An info file describes one folder on one machine, and restoring it would stamp the folder unchecked.
    // A temporary is what a killed process left of a file that it was replacing.
    return zvcache::isInfoFile(file) || fs::isTemporaryName(file.filename()) ||
           excludedExtensions.contains(fl::i18n::to_lower_ascii(file.extension()));
}

void Relationship::searchUnderDir(const Path& folder, const Path& relativeFolder, bool recursive) {
    if (zvcache::typeThroughLinks(folder) == fs::file_status::Type::missing) {
        return;
    }
    std::vector<fl::ustring> way{fs::canonical(folder).text()};
    searchFolder(folder, {relativeFolder, folder, recursive}, way);
}

void Relationship::searchFolder(const Path& folder, const Search& search, std::vector<fl::ustring>& way) {
    for (const auto& [entry, listed] : fs::list_directory_types(folder)) {
        // The listing gives what a status would. A link that leads nowhere fails only where a file of its
        // name would be collected.
        const bool excluded = isExcluded(entry);
        const auto type =
            excluded || listed != fs::file_status::Type::missing ? listed : zvcache::typeThroughLinks(entry);
        if (type == fs::file_status::Type::regular && !excluded) {
            addFileToList(entry, search.relativeFolder, search.root);
        } else if (type == fs::file_status::Type::directory && search.recursive &&
                   entersFolderNamed(entry.filename())) {
            way.push_back(fs::is_symlink(entry) ? realFolderOfLink(entry, way)
                                                : (Path(way.back()) / entry.filename()).text());
            searchFolder(entry, search, way);
            way.pop_back();
        }
    }
}

fl::ustring Relationship::realFolderOfLink(const Path& link, const std::vector<fl::ustring>& way) {
    fl::ustring real = fs::canonical(link).text();
    const fl::ustring below = real.ends_with(u'/') ? real : real + u'/';
    // A link back to a folder on the way, or above one, would have the search go round for ever.
    if (std::any_of(way.begin(), way.end(),
                    [&](const fl::ustring& folder) { return folder == real || folder.starts_with(below); })) {
        raise(Zorvel::cache::brokenLink(link.text()));
    }
    return real;
}

void Relationship::searchCharvoxQCGFiles(const Path& folder, const Path& relativeFolder,
                                         const fl::ustring& kind) {
    if (zvcache::typeThroughLinks(folder) == fs::file_status::Type::missing) {
        return;
    }
    for (const Path& chart : fs::list_directory(folder)) {
        if (zvcache::typeThroughLinks(chart) == fs::file_status::Type::directory) {
            searchUnderDir(chart / u"qcg" / kind, relativeFolder, true);
        }
    }
}

CollectedNames Relationship::namesOfSearch(const Path& relativeFolder, bool recursive) const {
    CollectedNames names;
    names.isEmpty_ = false;
    if (keepSubFolders) {
        names.leading_ = segmentsOf(relativeFolder);
        names.anyDepth_ = recursive;
        names.unenteredFolders_ = foldersOfTools();
        names.unenteredFolders_.insert(excludedFolders.begin(), excludedFolders.end());
    }
    return names;
}

CollectedNames Relationship::namesOfChartSearch(const Path& relativeFolder, const fl::ustring& kind) const {
    CollectedNames names = namesOfSearch(relativeFolder, true);
    if (keepSubFolders && !relativeFolder.empty()) {
        // The search root of each chart lies below the relative folder.
        names.leading_.emplace_back();
        names.leading_.emplace_back(u"qcg");
        const auto ofKind = segmentsOf(kind);
        names.leading_.insert(names.leading_.end(), ofKind.begin(), ofKind.end());
    }
    return names;
}

CollectedNames Relationship::namesOfFile(const Path& file) {
    CollectedNames names;
    names.isEmpty_ = false;
    names.onlyFile_ = file.filename();
    return names;
}

} // namespace mdlref

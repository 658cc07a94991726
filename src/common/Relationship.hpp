// One kind of build artefact or info part: how it is named in a package, and which files belong to it.
// The kinds are listed in RelationshipCatalogue.cpp.
#pragma once

#include "common/ZVCacheFactory.hpp"
#include "foundation/Filesystem.hpp"
#include "model/Elements.hpp"
#include "opc/Names.hpp"
#include "services/HostString.hpp"

#include <set>
#include <unordered_map>
#include <utility>

namespace mdlref {

/// A collected file. A target may hold many files of long names, so the path is held once: where the file
/// comes back is a tail of it.
struct FileData {
    fl::ustring sourcePath;
    std::size_t folderStart = 0; // where the folder that the file keeps begins; at the name's slash for none

    /// Empty for a file that lies directly under its relationship.
    fl::ustring_view packageFolder() const;
    /// Its place below the relationship that it is restored into.
    fl::ustring_view place() const { return fl::ustring_view(sourcePath).substr(folderStart); }

    /// A file is the same file wherever it is to go. The paths of a folder share most of their length.
    bool operator<(const FileData& other) const { return fl::less_by_units(sourcePath, other.sourcePath); }
};

/// The names that a kind gives the files that it collects for one record, as paths relative to the folder
/// that it is restored into: what follows the relationship's name in a part name. A package is no more
/// trusted than any other input, and a name that none of these files could have had was not packed here.
class CollectedNames {
public:
    /// None at all, as for the info kinds.
    CollectedNames() = default;

    /// The name in segments, each of which must be a name of its own: neither empty nor "." nor "..".
    bool contains(const std::vector<fl::ustring_view>& segments) const;

private:
    friend class Relationship;

    bool isEmpty_ = true;
    std::vector<std::optional<fl::ustring>> leading_; // the folders that every name begins with; null: any
    bool anyDepth_ = false;                           // further folders may follow them
    std::optional<fl::ustring> onlyFile_;
    std::set<fl::ustring> unenteredFolders_;
};

class Relationship {
public:
    virtual ~Relationship() = default;

    /// Collects the record's files in place of those of the last one.
    void populate(const zvcache::ZVCacheInfoRoot& record);
    void resetDataMembers();
    void setTargetSuffix(const fl::ustring& suffix) { targetSuffix = suffix; }

    /// Ordered, so that the same files always get the same part names.
    const std::set<FileData>& getCollectedFiles() const { return collectedFiles; }

    /// The same, handed over, so that a pack can let go of each file once its part is written.
    std::set<FileData> takeCollectedFiles() { return std::exchange(collectedFiles, {}); }

    /// A record is not packed when a kind that is required has collected nothing.
    bool isRequired() const { return required; }
    const fl::ustring& getReleaseYear() const { return releaseYear; }

    fl::ustring getRelationshipName(const fl::ustring& release, const fl::ustring& platform) const;
    fl::ustring getInternalRelationshipType(const fl::ustring& release, const fl::ustring& platform) const;
    fl::ustring getPartPrefix(const fl::ustring& release, const fl::ustring& platform) const;
    std::vector<zvsvString> getPartProperties(const fl::ustring& release, const fl::ustring& platform) const;

    /// Of the one part of an info kind.
    opc::model::PartName getInternalPartName(const fl::ustring& release, const fl::ustring& platform) const;
    opc::model::ContentType getInternalContentType(const fl::ustring& release,
                                                   const fl::ustring& platform) const;

    /// Without its dot, and never empty.
    static fl::ustring getExtension(const fl::ustring& fileName);

    /// The part name to request for the file, which is neither encoded nor unique yet.
    fl::ustring getDestination(const fl::ustring& release, const fl::ustring& platform,
                               const FileData& file) const;

    /// Those of the files that `populate` would collect for the record, without looking at the disk.
    virtual CollectedNames getCollectedNames(const zvcache::ZVCacheInfoRoot& /*record*/) const { return {}; }

protected:
    using Path = fl::filesystem::basic_path;

    virtual void process(const zvcache::ZVCacheInfoRoot& /*record*/) {}

    /// A file keeps its folder from `relativeFolder` on, or from below `searchRoot` when that is empty.
    void addFileToList(const Path& file, const Path& relativeFolder, const Path& searchRoot);

    /// Collects regular files, and enters folders, also through links, as the build reads them. A folder
    /// that is missing is no failure, but a link that leads nowhere or round in a loop is.
    void searchUnderDir(const Path& folder, const Path& relativeFolder, bool recursive);

    /// Collects <folder>/<chart>/qcg/<kind> of every chart.
    void searchCharvoxQCGFiles(const Path& folder, const Path& relativeFolder, const fl::ustring& kind);

    // The names that the two searches, and the collection of one file, give.
    CollectedNames namesOfSearch(const Path& relativeFolder, bool recursive) const;
    CollectedNames namesOfChartSearch(const Path& relativeFolder, const fl::ustring& kind) const;
    static CollectedNames namesOfFile(const Path& file);

    bool partPropertiesByReleasePlatform = true;
    bool qualifiedByReleasePlatform = true;
    bool keepSubFolders = true;
    bool usesTargetSuffix = false;
    bool required = true;
    fl::ustring releaseYear;
    fl::ustring baseName;
    fl::ustring group;
    fl::ustring fixedPartName;
    std::set<FileData> collectedFiles;
    // Where each collected file comes back below the relationship, so that two files never claim one place.
    std::unordered_map<fl::ustring_view, const FileData*> restoredPlaces;
    fl::ustring targetSuffix;
    std::set<fl::ustring> excludedExtensions; // with their dots; a file's own is compared in lower case
    std::set<fl::ustring> excludedFolders;

private:
    struct Search {
        Path relativeFolder;
        Path root;
        bool recursive;
    };

    /// `way` holds the real paths of the folders from the search's root to this one.
    void searchFolder(const Path& folder, const Search& search, std::vector<fl::ustring>& way);
    /// The real path of a folder that a link on the way leads to.
    static fl::ustring realFolderOfLink(const Path& link, const std::vector<fl::ustring>& way);

    bool entersFolderNamed(const fl::ustring& name) const;
    bool isExcluded(const Path& file) const;
};

using RelationshipMakerInterface = zvcache::MakerInterface<Relationship>;

/// The shared object of a kind, by its key.
Relationship& getRelationship(const fl::ustring& key);

/// The same object, named after the record's target suffix until it is given another.
const Relationship& getRelationship(const fl::ustring& key, const zvcache::ZVCacheInfoRoot& record);

} // namespace mdlref

// A read-only view of one cache package, open for as long as the object lives. It keeps seeing the same
// package when another process replaces the file meanwhile.
#pragma once

#include "common/Relationship.hpp"
#include "engine/OpenPackage.hpp"

namespace zvcache {

class Reader {
public:
    explicit Reader(zvsvString packagePath);

    const mdlref::ModelRefOPCPackage& getPackage() const { return open_->package; }
    /// Of the package that this object sees, whatever lies under its name now.
    fl::ustring getChecksum() const { return open_->getChecksumAsOpened(); }
    /// The release of the host that created the package. Raises "zipIsNoZorvelCache" for a ZIP file that
    /// is no cache package.
    zvsvString getZVCacheRelease() const;

    /// With `allowMissing`, a package that is too old to have one gives the empty handle.
    MasterInformation readMasterInformation(const qx::zero::Model& model, bool allowMissing,
                                            const fl::ustring& packageFile) const;
    Information readExtraInformation(const qx::zero::Model& model, const fl::ustring& release,
                                     const fl::ustring& platform, const fl::ustring& packageFile) const;

    // Packages of the 2015 format keep their information as objects of the host's language, in data files.
    // These are in LegacyInformation.cpp. Each is read once, and handed on without being looked into.
    vyArray getHostExtraInformation(const zvsvString& release, const zvsvString& platform);
    vyArray getHostMasterInformation();
    static zvsvString getLegacyExtraInformationName(const zvsvString& release, const zvsvString& platform);

private:
    template <class Action>
    auto reportingDamage(Action action) const {
        try {
            return action();
        } catch (const opc::Exception& failure) {
            exceptionThrower_.throwChangedOrCorruptedDetailed(packagePath_, failure);
        }
    }

    matrix::unique_array readLegacyInformation(const zvsvString& relationshipName, std::string_view variable,
                                               std::string_view hostClass) const;

    zvsvString packagePath_;
    mdlref::ZVCacheExceptionThrower exceptionThrower_;
    std::unique_ptr<OpenPackage> open_;
    matrix::unique_array hostExtraInformation_;
    matrix::unique_array hostMasterInformation_;
};

/// <anything>/<relationship name>/<rest> goes to <folder>/<rest>. Names come from the package and cannot
/// be trusted: there is no file for one that lacks the relationship name or would leave the folder.
std::optional<fl::filesystem::basic_path> mapPartNameToFolder(const fl::ustring& requestedName,
                                                              const zvsvString& folder,
                                                              const zvsvString& relationshipName);

/// What a restore writes of one relationship of the record's release and platform: its parts, each with a
/// file in the folder that the kind's names are relative to, and the folder below which all are written.
struct MappedRelationship {
    fl::ustring folder;
    fl::ustring name;
    fl::ustring year;
    mdlref::ModelRefOPCPackage::PartTargets parts;
    fl::ustring root;

    /// Once the names of its targets, and of all that the restore writes besides, have been judged.
    /// `beforeChanging` hears of each file that is not yet as the package has it.
    void write(const Reader& reader, const mdlref::ModelRefOPCPackage::ChangeNotice& beforeChanging) const {
        fl::filesystem::Beneath below(root);
        reader.getPackage().writeParts(below, parts, beforeChanging);
    }
};

/// Writes nothing, and refuses every name that the kind does not give the files that it collects for the
/// record: a package, an info file, an unfinished mark or the folder of both is never a target. Null for
/// a relationship that the package lacks and that is not required.
std::optional<MappedRelationship> mapRelationshipToDir(const Reader& reader, const fl::ustring& folder,
                                                       const ZVCacheInfoRoot& record,
                                                       const mdlref::Relationship& relationship,
                                                       bool required);

} // namespace zvcache

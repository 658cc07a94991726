// Writes the marked work records of one model and purpose into a new package. One object does one pack.
//
// The package is opened once and committed once, so a pack that fails or is killed changes nothing in it.
// Before it begins, the build folders learn that it has not succeeded, and whatever the outcome, they are
// stamped with it afterwards: the next pack knows to try again, also after a kill.
#pragma once

#include "common/Relationship.hpp"
#include "engine/OpenPackage.hpp"
#include "foundation/Beneath.hpp"

#include <map>

namespace zvcache {

class Creator {
public:
    Creator(const fl::ustring& modelName, const fl::ustring& folder, CachePurpose purpose)
        : Creator(modelName, folder, purpose, false) {}
    virtual ~Creator() = default;

    void package();

protected:
    Creator(fl::ustring modelName, fl::ustring folder, CachePurpose purpose, bool editing);

    /// What the current record is added to. A new package starts with fresh ones.
    virtual MasterInformation findMasterInformation() const { return createMasterInformation(); }
    virtual Information findInformation() const { return createInformation(); }

    /// The one part of an info kind.
    virtual opc::model::Part createPart(const fl::ustring& release, const fl::ustring& platform,
                                        const mdlref::Relationship& relationship);
    virtual void setCoreProperties();

    /// Gives the checksum of the target file as it was packed, when it was.
    virtual std::optional<fl::ustring> addRelationshipsAndParts();

    MasterInformation createMasterInformation() const;
    Information createInformation() const;

    const fl::ustring packagePath_;
    ZVCacheInfoRoot record_; // the one being packed
    MasterInformation masterInformation_;
    std::unique_ptr<OpenPackage> open_;

private:
    void prepareInfoRoot();
    void refuseLinksWhereItWrites(const std::vector<ZVCacheInfoRoot>& toPack) const;
    void probeCacheFolder() const;
    bool collectRelationshipFiles() const;
    bool canWritePackage();

    /// Sees to it that there is a master information, and an extra information for the current record.
    void loadInformation();

    /// Of the current record's release and platform; empty until `loadInformation` has filled it.
    Information& currentInformation();
    void recordModeInInformation(const fl::ustring& targetChecksum);
    fl::ustring requireTargetFile() const;
    void write();
    void writeBrowserInformation();

    /// Stamps the build folders of the recorded modes with the checksum of the package that this pack
    /// wrote, or of the one it left. It runs once, also when it fails.
    void updateFileInfo();
    std::optional<fl::ustring> checksumBeforePack() const;
    bool isRecorded(Modes mode) const;

    const fl::ustring modelName_;
    const fl::ustring folder_;
    const CachePurpose purpose_;
    const bool editing_;
    std::map<fl::ustring, Information> informations_; // by the prefix of their part names
    std::vector<ZVCacheInfoRoot> recorded_;
    // Of the build folders, those whose mark of an unfinished unpack was there when the pack began, with
    // the mark as it was then. Only those agree with the package once it is written: the mark of a restore
    // that began since stays, also where it renewed the one that was there.
    std::map<fl::ustring, fl::filesystem::Beneath::Identity> unfinishedUnpacks_;
    std::optional<bool> canWrite_;
    bool packSuccess_ = false;
    bool report_ = false;
    bool fileInfoUpdated_ = false;
};

} // namespace zvcache

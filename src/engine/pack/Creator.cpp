#include "engine/pack/Creator.hpp"

#include "common/ElementPart.hpp"
#include "common/Log.hpp"
#include "common/PackageFile.hpp"
#include "common/PackageNames.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "engine/HostServices.hpp"
#include "engine/Leftovers.hpp"
#include "engine/Messages.hpp"
#include "engine/ModelInstances.hpp"
#include "engine/ScopeGuard.hpp"
#include "engine/UnfinishedPack.hpp"
#include "engine/UnfinishedUnpack.hpp"
#include "model/InfoFile.hpp"
#include "opc/XercesHelper.hpp"
#include "services/FileNameUtils.hpp"

#include <algorithm>

namespace zvcache {
namespace {

namespace fs = fl::filesystem;
using foundation::core::except::raise;
using mdlref::getRelationship;
using opc::interfaces::OpenMode;

constexpr Logger logger("Zorvel::zvcache::creator");

FileAttributesHelper infoFileOf(const ZVCacheInfoRoot& record) {
    const bool isLoaded = record->hasFileInfo() && record->getFileInfo()->getInfoFileExists();
    return isLoaded ? record->getFileInfo() : openInfoFile(record->getModel(), record->getAnchorDir());
}

// A pack that is killed stamps nothing, so its folders say beforehand that their last pack has not
// succeeded; only the stamp after the commit says otherwise. The next build then packs again, as it does
// after a pack that failed, instead of taking the old package for this build, and the next unpack leaves
// the build alone. The mark comes first, as it needs no room on the disk; a folder that is there and cannot
// take it, being read-only or no folder, could not take the stamp either, so the pack fails on it before it
// writes the package. The info file says the same to whatever reads only that, and needs no write where it
// says so already. A folder that is not there holds no build. Where the info file cannot be read or
// written, the stamp fails on it as well, and says so unless the pack has failed first for a reason of its
// own, such as a full disk. Gives the folders that an unpack had left marked, and their marks as they were.
std::map<fl::ustring, fs::Beneath::Identity> markNotPacked(const std::vector<ZVCacheInfoRoot>& records) {
    std::map<fl::ustring, fs::Beneath::Identity> unfinishedUnpacks;
    for (const ZVCacheInfoRoot& record : records) {
        const fl::ustring& folder = record->getAnchorDir();
        try {
            if (!fs::exists(folder)) {
                continue;
            }
            if (const auto mark = UnfinishedUnpack(record, folder).identity()) {
                unfinishedUnpacks.emplace(folder, *mark);
            }
            UnfinishedPack(record, folder).mark();
        } catch (const fs::filesystem_error&) {
            raise(Zorvel::cache::errorWritingInfoFile(infoFileIn(folder).text()));
        }
        try {
            const auto infoFile = infoFileOf(record);
            removeLeftTemporaries(record, infoFile);
            if (infoFile->getAttributes()->getPackSuccess()) {
                infoFile->getAttributes()->setPackSuccess(false);
                saveInfoFile(record, infoFile);
            }
        } catch (const std::exception&) {
        }
    }
    return unfinishedUnpacks;
}

/// Without a checksum, the folder keeps the one that it has.
void stampBuildFolder(const ZVCacheInfoRoot& record, bool packSuccess,
                      const std::optional<fl::ustring>& checksum,
                      const fs::Beneath::Identity* unfinishedUnpack) {
    const auto infoFile = infoFileOf(record);
    infoFile->getAttributes()->setPackSuccess(packSuccess);
    if (checksum) {
        infoFile->getAttributes()->setChecksum(*checksum);
    }
    saveInfoFile(record, infoFile);
    if (packSuccess) {
        UnfinishedPack(record, record->getAnchorDir()).clear();
        if (unfinishedUnpack != nullptr) {
            UnfinishedUnpack(record, record->getAnchorDir()).clearIfStill(*unfinishedUnpack);
        }
    }
}

/// Generating code builds the simulation target too, so a SIM folder that agreed with the package before
/// this pack agrees with the new one. One that did not is left alone: the stamp carries an agreement
/// forward and never makes one. Nor is it this pack's own: a folder that cannot take it keeps the package
/// that it knew, and its next unpack judges it against the new one, as after any other mode's pack, rather
/// than failing a pack whose package is already in place.
void stampSimFolder(const ZVCacheInfoRoot& record, const std::optional<fl::ustring>& before,
                    const std::optional<fl::ustring>& after) {
    if (const fl::ustring folder = getSimModelDir(record);
        before && after && !before->empty() && fs::exists(folder)) {
        try {
            const auto infoFile = openInfoFile(record->getModel(), folder);
            if (infoFile->getAttributes()->getChecksum() == *before) {
                infoFile->getAttributes()->setChecksum(*after);
                saveInfoFile(record, infoFile);
            }
        } catch (const std::exception&) {
            return;
        }
    }
}

} // namespace

Creator::Creator(fl::ustring modelName, fl::ustring folder, CachePurpose purpose, bool editing)
    : packagePath_(getZVCacheFile(modelName, folder)), modelName_(std::move(modelName)),
      folder_(std::move(folder)), purpose_(purpose), editing_(editing) {}

void Creator::package() {
    const ScopeGuard stampAlsoOnFailure([this] { updateFileInfo(); });
    translatingWriteFailures(packagePath_, [this] {
        std::vector<ZVCacheInfoRoot> toPack;
        for (const auto& [mode, record] : ModelInstances::Instance().getInfoMap(modelName_)) {
            if (record->getOpcPurpose() == purpose_ && record->getToBePacked()) {
                toPack.push_back(record);
            }
        }
        if (toPack.empty()) {
            return;
        }
        refuseLinksWhereItWrites(toPack);
        probeCacheFolder();
        unfinishedUnpacks_ = markNotPacked(toPack);
        for (const ZVCacheInfoRoot& record : toPack) {
            record_ = record;
            prepareInfoRoot();
        }
        if (!recorded_.empty()) {
            write();
        }
    });
    updateFileInfo();
}

void Creator::prepareInfoRoot() {
    // The kinds are shared and outlive the pack, and a package of many files would hold every path until
    // it is written out.
    const ScopeGuard releaseCollectedFiles([this] {
        for (const fl::ustring& key : record_->getRelationships()) {
            getRelationship(key).resetDataMembers();
        }
    });
    // A record that lacks the files of a kind that it needs is neither packed nor stamped, and its folder
    // keeps the mark, so that the next build tries again.
    if (!collectRelationshipFiles()) {
        return;
    }
    // Also when the package is read-only, so that every folder learns that its pack has failed.
    recorded_.push_back(record_);
    if (!canWritePackage()) {
        return;
    }
    if (!open_) {
        open_ =
            std::make_unique<OpenPackage>(packagePath_, editing_ ? OpenMode::readWrite : OpenMode::create);
    }
    loadInformation();
    masterInformation_->addReleaseAndPlatform(record_->getRelease(), record_->getPlatform());
    const fl::ustring target = requireTargetFile();
    const std::optional<fl::ustring> packed = addRelationshipsAndParts();
    // Taken as the target was packed, where it was, so that a file that changes meanwhile cannot make
    // the package disagree with itself.
    recordModeInInformation(packed ? *packed : zvu::crypto::getFileChecksum(target));
    report_ = report_ || record_->getVerbosity();
}

// Writing an info file through a link would stamp another build, and replacing the link would cut this build
// off from what it reads there. So the pack stops before it writes anything but the marks of the folders that
// are free of links: those pack again at the next build, as after any failure. One behind the link can take
// no mark, and the message asks for its target to be built again.
void Creator::refuseLinksWhereItWrites(const std::vector<ZVCacheInfoRoot>& toPack) const {
    const auto linkOnTheWay = [](const ZVCacheInfoRoot& record, const fl::ustring& buildFolder) {
        return findLinkOnTheWay(record, infoFileIn(buildFolder).text());
    };
    std::optional<fl::ustring> link;
    if (fs::is_symlink(packagePath_)) {
        link = packagePath_;
    }
    std::vector<ZVCacheInfoRoot> free;
    for (const ZVCacheInfoRoot& record : toPack) {
        std::optional<fl::ustring> found = linkOnTheWay(record, record->getAnchorDir());
        if (!found) {
            free.push_back(record);
        }
        // Where the pack may carry the simulation folder's agreement forward (`stampSimFolder`).
        if (!found && record->getMode() == Modes::CODER && ZVFEAT_NoSimTargetForBuild->value() == 0) {
            found = linkOnTheWay(record, getSimModelDir(record));
        }
        if (!link) {
            link = found;
        }
    }
    if (link) {
        // The link is the failure to name; a folder that cannot take its mark fails the next pack.
        try {
            markNotPacked(free);
        } catch (const foundation::core::except::IException&) {
        }
        raise(Zorvel::cache::linkWhereCacheWrites(*link));
    }
}

void Creator::probeCacheFolder() const {
    removeLeftProbes(folder_);
    const fs::basic_path probe = fs::tmpnam(folder_);
    try {
        fs::Beneath below(folder_);
        below.createDirectories(probe);
        below.remove(probe);
    } catch (const fs::AccessDenied&) {
        raise(Zorvel::protectedModel::CannotWriteToDir(probe.text()));
    }
}

bool Creator::collectRelationshipFiles() const {
    // A copy, because collecting calls the host, which may do anything to the record.
    const std::vector keys(record_->getRelationships().begin(), record_->getRelationships().end());
    return std::all_of(keys.begin(), keys.end(), [this](const fl::ustring& key) {
        mdlref::Relationship& kind = getRelationship(key);
        kind.populate(record_);
        return !kind.isRequired() || !kind.getCollectedFiles().empty();
    });
}

bool Creator::canWritePackage() {
    if (!canWrite_) {
        canWrite_ = !editing_ || mdlref::hasPermissions(packagePath_, fs::file_status::owner_write);
    }
    return *canWrite_;
}

Information& Creator::currentInformation() {
    return informations_[getRelationship(extraInfoKey)
                             .getPartPrefix(record_->getRelease(), record_->getPlatform())];
}

void Creator::loadInformation() {
    if (!masterInformation_) {
        masterInformation_ = findMasterInformation();
    }
    if (!currentInformation()) {
        currentInformation() = findInformation();
    }
}

MasterInformation Creator::createMasterInformation() const {
    auto information = MasterInformation::create(record_->getModel());
    information->setModelName(modelName_);
    return information;
}

Information Creator::createInformation() const {
    auto information = Information::create(record_->getModel());
    information->setModelName(modelName_);
    information->setRelease(record_->getRelease());
    information->setPlatform(record_->getPlatform());
    information->setZvprjVersion(record_->getZvprjVersion());
    return information;
}

void Creator::recordModeInInformation(const fl::ustring& targetChecksum) {
    const Information& information = currentInformation();
    if (record_->getMode() == Modes::ACCEL) {
        information->setIsVMAcceleratorTarget(record_->getIsVMTarget());
    }
    if (record_->hasSubModels()) {
        information->getSubModelsMutable().assign(record_->getSubModels());
    }
    information->addSupportedMode(record_->getMode(), targetChecksum, record_->getCompiler(),
                                  record_->getSTFName(), record_->getFolderConfig(),
                                  record_->getTargetSuffix(), record_->getIsGenCodeOnly());
}

// Its checksum stands for the whole target, so a target without it cannot be packed.
fl::ustring Creator::requireTargetFile() const {
    const fl::ustring& file = record_->getTargetFile();
    if (file.empty()) {
        raise(Zorvel::cache::unknownTargetFile(modelName_, describeMode(record_->getMode())));
    }
    if (typeThroughLinks(file) != fs::file_status::Type::regular) {
        raise(Zorvel::cache::missingTargetFile(modelName_, describeMode(record_->getMode()), file));
    }
    return file;
}

std::optional<fl::ustring> Creator::addRelationshipsAndParts() {
    return open_->package.addRelationshipsAndParts(record_);
}

void Creator::write() {
    if (!canWritePackage()) {
        raise(Zorvel::cache::noWritePermissions(packagePath_));
    }
    writeElementToPart(masterInformation_, createPart({}, {}, getRelationship(masterInfoKey)), Rows::none);
    for (const auto& [prefix, information] : informations_) {
        writeElementToPart(
            information,
            createPart(information->getRelease(), information->getPlatform(), getRelationship(extraInfoKey)),
            Rows::none);
    }
    writeBrowserInformation();
    setCoreProperties();
    open_->package.close();
    packSuccess_ = true;

    logger.log(logSeverity, "Created ZVXC for ", modelName_);
    if (report_) {
        displayMessage(Zorvel::cache::announcement("created", modelName_, packagePath_));
    }
}

// For the host's folder browser, which shows this without loading the library.
void Creator::writeBrowserInformation() {
    using opc::model::XercesHelper;
    const auto document = XercesHelper::createDocument(
        mdlref::getXmlNamespace(u"partCurrentFolderBrowser", u"2016"), u"currentFolderBrowser");
    for (const ReleaseMap& entry : masterInformation_->getEntries().elements()) {
        for (const fl::ustring& platform : entry->getPlatforms()) {
            auto& release = XercesHelper::appendElement(*document->getDocumentElement(), u"Release");
            release.setAttribute(u"value", entry->getRelease().c_str());
            XercesHelper::appendElement(release, u"Platform").setAttribute(u"value", platform.c_str());
        }
    }
    XercesHelper::writeDocumentToStream(
        document, *createPart({}, {}, getRelationship(browserInfoKey)).getOutputStream());
}

opc::model::Part Creator::createPart(const fl::ustring& release, const fl::ustring& platform,
                                     const mdlref::Relationship& relationship) {
    const opc::model::PartName name = relationship.getInternalPartName(release, platform);
    opc::model::Part part =
        open_->package.createPart(name, relationship.getInternalContentType(release, platform));
    open_->package.createInternalRelationship(relationship.getInternalRelationshipType(release, platform),
                                              name.getURI());
    return part;
}

void Creator::setCoreProperties() {
    opc::kvservices::CoreProperties properties(zvCacheContentType, u"Zorvel Cache", getCurrentRelease());
    properties.setCreated(std::chrono::system_clock::now());
    properties.setModified(std::chrono::system_clock::now());
    properties.setVersion(getCurrentRelease());
    open_->coreProperties.setCoreProperties(properties);
}

void Creator::updateFileInfo() {
    if (std::exchange(fileInfoUpdated_, true) || recorded_.empty()) {
        return;
    }
    const bool stampsSimFolder =
        ZVFEAT_NoSimTargetForBuild->value() == 0 && isRecorded(Modes::CODER) && !isRecorded(Modes::SIM);
    const std::optional<fl::ustring> before =
        stampsSimFolder || !packSuccess_ ? checksumBeforePack() : std::optional<fl::ustring>();
    const std::optional<fl::ustring> after = packSuccess_ ? open_->getChecksumAsWritten() : before;
    // What a failed pack has written may fill the disk, and the stamp that records the failure needs room.
    open_.reset();
    for (const ZVCacheInfoRoot& record : recorded_) {
        const auto found = unfinishedUnpacks_.find(record->getAnchorDir());
        stampBuildFolder(record, packSuccess_, after,
                         found == unfinishedUnpacks_.end() ? nullptr : &found->second);
        if (stampsSimFolder && record->getMode() == Modes::CODER) {
            stampSimFolder(record, before, after);
        }
    }
}

// Of the package that this pack read, which another process may have replaced since. None for a package
// that cannot be read: the folders keep what they knew of it.
std::optional<fl::ustring> Creator::checksumBeforePack() const {
    if (!editing_) {
        return fl::ustring();
    }
    if (open_) {
        return open_->getChecksumAsOpened();
    }
    try {
        return zvu::crypto::getFileChecksum(packagePath_);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

bool Creator::isRecorded(Modes mode) const {
    return std::any_of(recorded_.begin(), recorded_.end(),
                       [mode](const ZVCacheInfoRoot& record) { return record->getMode() == mode; });
}

} // namespace zvcache

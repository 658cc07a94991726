#include "engine/unpack/Unpacker.hpp"

#include "common/PackageFile.hpp"
#include "engine/HostServices.hpp"
#include "engine/Leftovers.hpp"
#include "engine/PackageCheck.hpp"
#include "engine/Reader.hpp"
#include "engine/ScopeGuard.hpp"
#include "engine/UnfinishedPack.hpp"
#include "engine/UnfinishedUnpack.hpp"
#include "engine/unpack/Extraction.hpp"
#include "model/InfoFile.hpp"
#include "services/FileNameUtils.hpp"

namespace zvcache {

using enum UnpackReason;
using zvu::crypto::getFileChecksum;
namespace fs = fl::filesystem;

namespace {

/// A record of another mode for the same build, holding what the locators of a target read.
ZVCacheInfoRoot recordOfMode(const ZVCacheInfoRoot& record, Modes mode) {
    auto other = ZVCacheInfoRoot::create(qx::zero::Model::create());
    other->setMode(mode);
    other->setOpcPurpose(record->getOpcPurpose());
    other->setModelName(record->getModelName());
    other->setCacheFolder(record->getCacheFolder());
    other->setCodeGenFolder(record->getCodeGenFolder());
    other->setRelease(record->getRelease());
    other->setPlatform(record->getPlatform());
    other->setSTFName(record->getSTFName());
    other->setTargetSuffix(record->getTargetSuffix());
    // The package says which of its two targets the accelerator has, and so which file its decision reads.
    if (const Information extra = record->getExtraInformation()) {
        other->setIsVMTarget(extra->getIsVMAcceleratorTarget());
    }
    return other;
}

/// Marks another mode's build folder before a restore first changes what that mode's decision reads: a
/// file in the folder, or the mode's target file, which may lie outside it (the top model's build
/// information lies in the referenced model's code). The folders follow from the table of targets and from
/// the files that the restore changes, so that no list says which mode writes into which. A file that is
/// already as the package has it changes nothing: two modes that restore copies of each other's files then
/// settle once both are restored, instead of marking each other at every build.
class OtherModesFolders {
public:
    explicit OtherModesFolders(const ZVCacheInfoRoot& record) : record_(record) {
        for (const auto& [mode, target] : targets::ofModes) {
            if (mode == record->getMode()) {
                continue;
            }
            const ZVCacheInfoRoot other = recordOfMode(record, mode);
            other->setAnchorDir(target->anchorDir(other));
            // Not a folder that this restore can write, such as one of code for a simulation build.
            if (!getHostFolderHolding(record, other->getAnchorDir())) {
                continue;
            }
            Folder& folder = folders_.emplace_back(Folder{
                .path = other->getAnchorDir(), .below = other->getAnchorDir() + u'/', .targetFile = {}});
            // While its folder is missing, a target file that lies outside it stands for no target (the
            // accelerator's and the top model's decisions see to that), so only a folder that is there has
            // a target file to watch. The host is then not asked about targets that were never built here.
            if (fs::exists(folder.path)) {
                folder.targetFile = fs::basic_path(target->targetFile(other)).text();
            }
        }
    }

    void operator()(const fs::basic_path& file) {
        for (Folder& folder : folders_) {
            if (!folder.marked &&
                (file.text() == folder.targetFile || file.text().starts_with(folder.below))) {
                UnfinishedUnpack(record_, folder.path).mark();
                folder.marked = true;
            }
        }
    }

private:
    struct Folder {
        fl::ustring path;
        fl::ustring below;      // what the paths of the files in it begin with
        fl::ustring targetFile; // empty while unwatched
        bool marked = false;
    };

    ZVCacheInfoRoot record_;
    std::vector<Folder> folders_;
};

} // namespace

Unpacker& getUnpacker(const fl::ustring& key) {
    return *ZVCacheFactory<UnpackerMakerInterface>::Instance().getOrCreate(key);
}

void Unpacker::unpack(const ZVCacheInfoRoot& record) {
    record_ = record;
    const ScopeGuard closeReader([this] { reader_.reset(); });
    if (!toUnpack()) {
        return;
    }
    showPhase();
    const UnfinishedUnpack unfinished(record_, record_->getAnchorDir());
    unfinished.mark();
    restore();
    record_->setUnpacked(true);
    if (notices_.verboseMessage != nullptr && record_->getVerbosity()) {
        displayMessage(Zorvel::cache::announcement(notices_.verboseMessage, record_->getModelName(),
                                                   record_->getPkgFile()));
    }
    if (notices_.statusBarPhase != nullptr) {
        setStatusBarMessage("", notices_.namesTopModel ? record_->getTopModel() : record_->getModelName());
    }
    unfinished.clear();
}

void Unpacker::unpackRelationship(const ZVCacheInfoRoot& record, const fl::ustring& key,
                                  const fl::ustring& folder) {
    record_ = record;
    const ScopeGuard closeReader([this] { reader_.reset(); });
    setCacheDir();
    if (ZVCacheExists() && supportsZVCacheMode(record_->getMode(), record_, getReader())) {
        Extraction::restore(record_, getReader(), OtherModesFolders(record_),
                            [&](const Extraction& extraction) { extraction.extract(key, folder); });
        record_->setUnpacked(true);
    }
}

void Unpacker::showPhase() const {
    if (notices_.statusBarPhase == nullptr) {
        return;
    }
    if (notices_.namesTopModel) {
        setStatusBarMessage(notices_.statusBarPhase, record_->getTopModel(), record_->getModelName());
    } else {
        setStatusBarMessage(notices_.statusBarPhase, record_->getModelName());
    }
}

void Unpacker::restore() {
    // What the restore changes of another mode's files is no restore of that mode, whose folder therefore
    // keeps its mark until its own unpack has restored it in whole.
    Extraction::restore(record_, getReader(), OtherModesFolders(record_),
                        [this](const Extraction& extraction) { unpackRelationships(extraction); });
    updatePackageChecksum();
    if (notices_.buildInfo != Notices::BuildInfo::none) {
        updateBuildInfo(record_, notices_.buildInfo == Notices::BuildInfo::ofGeneratedCode);
    }
}

bool Unpacker::toUnpack() {
    if (toUnpackUsingCoreChecks()) {
        return true;
    }
    if (toUnpackUsingExtraChecks()) {
        return decide(UNPACKED_EXTRA_CHECKS, true);
    }
    if (record_->getUnpackReason() == UNPACK_SKIP_TARGET_CHECKSUM_MATCH) {
        updatePackageChecksum();
    }
    return false;
}

bool Unpacker::toUnpackUsingCoreChecks() {
    setCacheDir();
    removeLeftProbes(record_->getCacheFolder());
    if (!ZVCacheExists()) {
        return false;
    }
    if (matchesZVCacheChecksum()) {
        return decide(UNPACK_SKIP_OPC_CHECKSUM_MATCH, false);
    }
    if (!supportsZVCacheMode(record_->getMode(), record_, getReader())) {
        return decide(UNPACK_SKIP_UNSUPPORTED_MODE, false);
    }
    if (unsupportedCompiler()) {
        return decide(UNPACK_SKIP_UNSUPPORTED_COMPILER, false);
    }
    setTargetFile();
    if (!hasTarget()) {
        return decide(UNPACKED_NO_TARGET, true);
    }
    if (!wasLeftUnfinished() && getFileChecksum(record_->getTargetFile()) == getStoredTargetChecksum()) {
        return decide(UNPACK_SKIP_TARGET_CHECKSUM_MATCH, false);
    }
    return decide(UNPACKED_TARGET_CHECKSUM_MISMATCH, true);
}

const Reader& Unpacker::getReader() {
    if (!reader_) {
        reader_ = std::make_unique<Reader>(record_->getPkgFile());
    }
    return *reader_;
}

bool Unpacker::decide(UnpackReason reason, bool unpack) {
    record_->setUnpackReason(reason);
    return unpack;
}

bool Unpacker::wasLeftUnfinished() const {
    return UnfinishedUnpack::isMarked(record_->getAnchorDir());
}

void Unpacker::setCacheDir() {
    const CachePurpose purpose = record_->getOpcPurpose();
    if (purpose == CachePurpose::SIMULATION || purpose == CachePurpose::CODE_GENERATION) {
        record_->setCacheFolder(queryCacheFolder());
    }
    if (purpose == CachePurpose::CODE_GENERATION) {
        record_->setCodeGenFolder(queryCodeGenFolder());
    }
}

bool Unpacker::ZVCacheExists() {
    const auto file = findZVCacheFile(record_->getModelName(), record_->getCacheFolder());
    if (file) {
        record_->setIsPkgAvailable(true);
        record_->setPkgFile(*file);
    }
    return file.has_value();
}

bool Unpacker::matchesZVCacheChecksum() {
    try {
        setAnchorDir();
        const auto infoFile = openInfoFile(record_->getModel(), record_->getAnchorDir());
        record_->setFileInfo(infoFile);
        removeLeftTemporaries(record_, infoFile);
        // A build that its pack has yet to store is newer than what the package holds of it, whatever
        // another mode's pack has put there since, and the next pack tries again.
        return (infoFile->getAttributes()->getChecksum() == getFileChecksum(record_->getPkgFile()) ||
                lastPackFailed(record_)) &&
               !wasLeftUnfinished();
    } catch (...) {
        // A package that has gone or cannot be read is the likelier cause, and has the better message.
        mdlref::checkFileReadProperties(record_->getPkgFile(), mdlref::ZVCacheExceptionThrower());
        rethrowAsDiagnostic();
    }
}

void Unpacker::updatePackageChecksum() {
    record_->getFileInfo()->getAttributes()->setChecksum(getReader().getChecksum());
    saveInfoFile(record_, record_->getFileInfo());
}

void Unpacker::setAnchorDir() {
    record_->setAnchorDir(target_.anchorDir(record_));
}

void Unpacker::setTargetFile() {
    record_->setTargetFile(target_.targetFile(record_));
}

bool Unpacker::hasTarget() const {
    return fl::filesystem::exists(record_->getTargetFile());
}

fl::ustring Unpacker::getStoredTargetChecksum() const {
    return record_->getExtraInformation()->getTargetChecksum(record_->getMode(), record_->getTargetSuffix());
}

bool Unpacker::unsupportedCompiler() {
    const fl::ustring stored =
        record_->getExtraInformation()->getCompiler(record_->getMode(), record_->getTargetSuffix());
    return !stored.empty() && !record_->getCompiler().empty() && stored != record_->getCompiler();
}

} // namespace zvcache

#include "engine/unpack/Unpacker.hpp"

#include "common/PackageFile.hpp"
#include "engine/HostServices.hpp"
#include "engine/PackageCheck.hpp"
#include "engine/Reader.hpp"
#include "engine/ScopeGuard.hpp"
#include "engine/UnfinishedUnpack.hpp"
#include "engine/unpack/Extraction.hpp"
#include "model/InfoFile.hpp"
#include "services/FileNameUtils.hpp"

namespace zvcache {

using enum UnpackReason;
using zvu::crypto::getFileChecksum;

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
    // What the restore puts into another mode's folder is not that mode's target, so that folder keeps
    // its mark until its own unpack has restored it in whole.
    for (const fl::ustring& folder : getOtherModesFolders()) {
        UnfinishedUnpack(record_, folder).mark();
    }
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
        Extraction(record_, getReader(), {}).extract(key, folder);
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
    unpackRelationships(Extraction(record_, getReader(), {}));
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
        packageChecksum_ = getFileChecksum(record_->getPkgFile());
        return infoFile->getAttributes()->getChecksum() == packageChecksum_ && !wasLeftUnfinished();
    } catch (...) {
        // A package that has gone or cannot be read is the likelier cause, and has the better message.
        mdlref::checkFileReadProperties(record_->getPkgFile(), mdlref::ZVCacheExceptionThrower());
        rethrowAsDiagnostic();
    }
}

void Unpacker::updatePackageChecksum() const {
    record_->getFileInfo()->getAttributes()->setChecksum(packageChecksum_);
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

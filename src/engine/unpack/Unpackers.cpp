// What is particular to the restore of each mode.
#include "engine/HostServices.hpp"
#include "engine/PackageCheck.hpp"
#include "engine/unpack/Extraction.hpp"
#include "engine/unpack/Unpacker.hpp"

namespace zvcache {
namespace {

namespace fs = fl::filesystem;
using enum UnpackReason;

using Status = fs::file_status;
// The test in isExecutable and the change in makeExecutable share this mask, so a file that the
// one has treated passes the other.
constexpr std::uint32_t executeBits = Status::owner_exec | Status::group_exec | Status::others_exec;

// The rule is an exact match on one name, so a record with any other platform, even an empty one,
// counts as needing the bits.
bool needsExecuteBits(const ZVCacheInfoRoot& record) {
    return record->getPlatform() != u"win64";
}

/// A package keeps no permissions.
void makeExecutable(const ZVCacheInfoRoot& record, const fl::ustring& file) {
    if (needsExecuteBits(record)) {
        fs::Beneath(getWriteRoot(record, file)).addPermissions(file, executeBits);
    }
}

/// Whether the restore would leave the file's permissions as they are.
bool isExecutable(const ZVCacheInfoRoot& record, const fl::ustring& file) {
    // All three bits must be set: a file that only its owner may execute gives one bit out of the
    // mask, which is not equal to the mask, and so counts as not executable. On win64 the file is
    // not looked at.
    return !needsExecuteBits(record) || (fs::status(file).permissions & executeBits) == executeBits;
}

// The target is in two places, the build folder and the compiled extension outside it. The restore
// fills both, and the extra checks look at the second.
class SimUnpacker final : public Unpacker {
public:
    SimUnpacker()
        : Unpacker(targets::sim, {.statusBarPhase = "PhaseUnpackingSIM",
                                  .namesTopModel = true,
                                  .verboseMessage = "unpacked",
                                  .buildInfo = Notices::BuildInfo::ofSimulation}) {}

private:
    void unpackRelationships(const Extraction& extraction) override {
        const fl::ustring folder = getCacheFolder(record_);
        extraction.extract(u"ZVCacheRelationshipSim", folder);
        // Must come before the next two steps, since clearCompiledFile reads the name back from
        // the record.
        record_->setVexFileName(getVexFileName(record_)); // the one file that SimVex holds
        // The compiled file under that name goes before SimVex brings its successor; after that
        // extraction, this step would clear the file just restored.
        extraction.perform([this] { clearCompiledFile(record_->getVexFileName()); });
        extraction.extract(u"ZVCacheRelationshipSimVex", folder);
        extraction.mergeSimSharedUtils(u"ZVCacheRelationshipSimSharedUtils");
        extraction.extractIfPresent(u"ZVCacheRelationshipSimCharvox", folder);
        extraction.unpackCharvoxBinaries();
        // Comes last, so that a restore that throws in one of the steps above never gets to it.
        extraction.extractMarker();
    }

    // The compiled extension lies outside the build folder, so neither checksum speaks for it. A restore
    // for its sake still needs a target that this compiler can use, which the info file did not ask.
    bool toUnpackUsingExtraChecks() override {
        // Two reasons for leaving the target alone are worth a second look. With any other, the
        // answer of the core checks stands.
        switch (record_->getUnpackReason()) {
        case UNPACK_SKIP_OPC_CHECKSUM_MATCH:
            // The test for the file comes first, so an extension that is present settles the
            // matter without a call to getReader, which opens the package.
            if (fs::exists(getVexFileName(record_)) ||
                !supportsZVCacheMode(Modes::SIM, record_, getReader())) {
                return false;
            }
            if (unsupportedCompiler()) {
                // Replaces the checksum match in the record, so that the reason given is the one
                // that really kept the target from being restored.
                record_->setUnpackReason(UNPACK_SKIP_UNSUPPORTED_COMPILER);
                return false;
            }
            return true;
        case UNPACK_SKIP_TARGET_CHECKSUM_MATCH:
            // The compiler is not asked about again here; that question belongs to the case above,
            // where the decision stopped at the info file.
            return !fs::exists(getVexFileName(record_));
        default:
            return false;
        }
    }
};

/// The package, not the caller, says whether the target is compiled or for the virtual machine.
class AccelUnpacker final : public Unpacker {
public:
    AccelUnpacker() : Unpacker(targets::accel, {.statusBarPhase = "PhaseUnpackingAccel"}) {}

private:
    // Reads the record's extra information, which must be filled in before the target file is set,
    // the compiler is checked or the relationships are restored.
    bool isVMTarget() const { return record_->getExtraInformation()->getIsVMAcceleratorTarget(); }

    void setTargetFile() override {
        // The flag goes into the record before the base class sets the target file, so that a
        // choice made from the record sees what the package says and not what the caller asked.
        record_->setIsVMTarget(isVMTarget());
        Unpacker::setTargetFile();
    }

    // A compiled extension lies outside the build folder, and is no target without it.
    bool hasTarget() const override { return Unpacker::hasTarget() && fs::exists(record_->getAnchorDir()); }

    bool unsupportedCompiler() override {
        if (!isVMTarget()) {
            // The base check that follows needs the compiler in the record. A target for the
            // virtual machine uses none, so the record keeps whatever it had.
            record_->setCompiler(querySimCompiler());
        }
        return Unpacker::unsupportedCompiler();
    }

    void unpackRelationships(const Extraction& extraction) override {
        const fl::ustring folder = getCacheFolder(record_);
        extraction.extract(u"ZVCacheRelationshipAccel", folder);
        // The accelerator's own folder is the same step for both kinds. Only a compiled target has
        // an extension, simulation files and shared utilities to restore as well.
        if (isVMTarget()) {
            extraction.perform(clearVirtualMachines);
        } else {
            // As in SimUnpacker, the old compiled file is cleared before the relationship that
            // holds the new one is extracted.
            extraction.perform([this] { clearCompiledFile(record_->getTargetFile()); });
            extraction.extract(u"ZVCacheRelationshipAccelVex", folder);
            extraction.extract(u"ZVCacheRelationshipAccelSim", folder);
            extraction.mergeSimSharedUtils(u"ZVCacheRelationshipAccelSharedUtils");
            // The constructor asks for no build info in its notices, because only this branch
            // needs the update.
            extraction.perform([this] { updateBuildInfo(record_, false); });
        }
        extraction.extractIfPresent(u"ZVCacheRelationshipAccelCharvox", folder);
        extraction.extractMarker();
        extraction.unpackCharvoxBinaries();
    }
};

// The target is an executable, so beyond the right bytes it needs the right permissions, both
// after a restore and when the restore is skipped.
class RapidUnpacker final : public Unpacker {
public:
    RapidUnpacker()
        : Unpacker(targets::rapid, {.statusBarPhase = "PhaseUnpackingRapidAccel",
                                    .buildInfo = Notices::BuildInfo::ofSimulation}) {}

private:
    // The packed bytes of an executable that came into the folder some other way, from an archive that
    // keeps no permissions say, do not make it one that runs; a restore does.
    bool toUnpackUsingExtraChecks() override {
        // Only a match of the target's checksum is overruled. A file with matching bytes and no
        // execute bit at all is restored again on a platform that needs the bits; on win64 this is
        // always false.
        return record_->getUnpackReason() == UNPACK_SKIP_TARGET_CHECKSUM_MATCH &&
               !isExecutable(record_, record_->getTargetFile());
    }

    void unpackRelationships(const Extraction& extraction) override {
        const fl::ustring folder = getCacheFolder(record_);
        extraction.extract(u"ZVCacheRelationshipRapid", folder);
        // Has to follow the extraction, which puts the file there without the bits.
        extraction.perform([this] { makeExecutable(record_, record_->getTargetFile()); });
        extraction.mergeSimSharedUtils(u"ZVCacheRelationshipRapidSharedUtils");
        extraction.extractIfPresent(u"ZVCacheRelationshipRapidCharvox", folder);
        extraction.unpackCharvoxBinaries();
        extraction.extractMarker();
    }
};

// Fixes the frame of a restore of generated code: a subclass supplies the code through unpackCode,
// and the charvox parts and the marker follow in an order that it cannot override. The folder is
// the record's code generation folder, not the cache folder of the simulation modes.
class GeneratedCodeUnpacker : public Unpacker {
protected:
    GeneratedCodeUnpacker(const Target& target, const char* phase, const char* verboseMessage)
        : Unpacker(target, {.statusBarPhase = phase,
                            .namesTopModel = true,
                            .verboseMessage = verboseMessage,
                            .buildInfo = Notices::BuildInfo::ofGeneratedCode}) {}

private:
    // Called first in the restore, before the charvox parts and the marker.
    virtual void unpackCode(const Extraction& extraction, const fl::ustring& folder) const = 0;

    void unpackRelationships(const Extraction& extraction) final {
        const fl::ustring folder = record_->getCodeGenFolder();
        unpackCode(extraction, folder);
        extraction.extractIfPresent(u"ZVCacheRelationshipCoderCharvox", folder);
        extraction.unpackCharvoxBinaries();
        extraction.extractMarker();
    }
};

class CoderUnpacker final : public GeneratedCodeUnpacker {
public:
    CoderUnpacker() : GeneratedCodeUnpacker(targets::coder, "PhaseUnpackingCoder", "unpackedCoder") {}

private:
    void unpackCode(const Extraction& extraction, const fl::ustring& folder) const override {
        extraction.extract(u"ZVCacheRelationshipCoder", folder);
        extraction.mergeCoderSharedUtils(u"ZVCacheRelationshipCoderSharedUtils");
    }
};

class CoderTopUnpacker final : public GeneratedCodeUnpacker {
public:
    CoderTopUnpacker()
        : GeneratedCodeUnpacker(targets::coderTop, "PhaseUnpackingCoderTop", "unpackedCoderTop") {}

private:
    // Either source is enough: the record's own flag, or what the package's extra information says
    // for this mode and target suffix.
    bool isCodeOnly() const {
        return record_->getIsGenCodeOnly() ||
               record_->getExtraInformation()->getGenCodeOnly(record_->getMode(), record_->getTargetSuffix());
    }

    void unpackCode(const Extraction& extraction, const fl::ustring& folder) const override {
        extraction.extract(u"ZVCacheRelationshipCoderTop", folder);
        extraction.extract(u"ZVCacheRelationshipCoderTopRef", folder);
        extraction.mergeCoderSharedUtils(u"ZVCacheRelationshipCoderTopSharedUtils");
        // The order of the tests matters: for code only, the binaries are not even extracted. A
        // package without them gives false, and then there is no executable to change.
        if (!isCodeOnly() && extraction.extractIfPresent(u"ZVCacheRelationshipCoderTopBinaries", folder)) {
            extraction.perform([this] { makeExecutable(record_, getCoderTopExecutablePath(record_)); });
        }
    }

    // The target file lies outside the build folder, and may outlive it; the executable may have come
    // without its execute bits, as the rapid one may.
    bool toUnpackUsingExtraChecks() override {
        if (record_->getUnpackReason() != UNPACK_SKIP_TARGET_CHECKSUM_MATCH) {
            return false;
        }
        const fl::ustring executable = getCoderTopExecutablePath(record_);
        // A missing build folder calls for a restore. A missing executable does not, and the test
        // for it also keeps isExecutable from asking for the status of a file that is not there.
        return !fs::exists(record_->getAnchorDir()) ||
               (!isCodeOnly() && fs::exists(executable) && !isExecutable(record_, executable));
    }
};

// For modes whose whole target is one folder: a single relationship goes into the record's anchor
// directory, with no compiled file, shared utilities or marker to see to.
class FolderUnpacker : public Unpacker {
protected:
    // The base class keeps a plain Target, so the relationship's key is taken from the
    // FolderTarget here. Only the pointer is kept, and its text must outlive the unpacker.
    explicit FolderUnpacker(const FolderTarget& target, const char* phase = nullptr)
        : Unpacker(target, {.statusBarPhase = phase, .namesTopModel = true}), key_(target.relationshipKey) {}

private:
    void unpackRelationships(const Extraction& extraction) final {
        extraction.extract(key_, record_->getAnchorDir());
    }

    const char16_t* key_;
};

// This class and the four after it differ in their targets alone, except that the web view also
// names a phase for the status bar.
struct VRXDesignErrorDetectionUnpacker final : FolderUnpacker {
    VRXDesignErrorDetectionUnpacker() : FolderUnpacker(targets::errorDetection) {}
};

struct VRXPropertyProvingUnpacker final : FolderUnpacker {
    VRXPropertyProvingUnpacker() : FolderUnpacker(targets::propertyProving) {}
};

struct VRXTestGenerationUnpacker final : FolderUnpacker {
    VRXTestGenerationUnpacker() : FolderUnpacker(targets::testGeneration) {}
};

struct ZVWebViewUnpacker final : FolderUnpacker {
    ZVWebViewUnpacker() : FolderUnpacker(targets::webView, "PhaseUnpackingZVWebView") {}
};

struct VarCacheUnpacker final : FolderUnpacker {
    VarCacheUnpacker() : FolderUnpacker(targets::varCache) {}
};

// These objects make the classes known by name when the library loads, and nothing else here
// refers to them. The text is the key that getUnpacker is given, so it has to change together with
// its callers, and a new unpacker needs its own line.
const UnpackerMaker<AccelUnpacker> accel(u"AccelUnpacker");
const UnpackerMaker<CoderTopUnpacker> coderTop(u"CoderTopUnpacker");
const UnpackerMaker<CoderUnpacker> coder(u"CoderUnpacker");
const UnpackerMaker<RapidUnpacker> rapid(u"RapidUnpacker");
const UnpackerMaker<VRXDesignErrorDetectionUnpacker> errorDetection(u"VRXDesignErrorDetectionUnpacker");
const UnpackerMaker<VRXPropertyProvingUnpacker> propertyProving(u"VRXPropertyProvingUnpacker");
const UnpackerMaker<VRXTestGenerationUnpacker> testGeneration(u"VRXTestGenerationUnpacker");
const UnpackerMaker<ZVWebViewUnpacker> webView(u"ZVWebViewUnpacker");
const UnpackerMaker<SimUnpacker> sim(u"SimUnpacker");
const UnpackerMaker<VarCacheUnpacker> varCache(u"VarCacheUnpacker");

} // namespace
} // namespace zvcache

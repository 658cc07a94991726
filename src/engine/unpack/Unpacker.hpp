// Decides whether the target of a mode is to be restored, records why, and restores it.
//
// The decision asks the cheapest questions first, so that the usual case, a folder that has seen this
// very package, costs one checksum and never opens it. Everything around the restore is the same for all
// modes and is here too; a mode supplies its list of relationships.
#pragma once

#include "common/ZVCacheFactory.hpp"
#include "engine/Reader.hpp"
#include "engine/Targets.hpp"

namespace zvcache {

class Extraction;

class Unpacker {
public:
    virtual ~Unpacker() = default;

    /// The outcome is the record's `unpacked` and `unpackReason`.
    virtual void unpack(const ZVCacheInfoRoot& record);

    /// Extracts one relationship if the package serves the record's mode, whatever the checksums say.
    virtual void unpackRelationship(const ZVCacheInfoRoot& record, const fl::ustring& key,
                                    const fl::ustring& folder);

protected:
    /// What the host is told about a restore.
    struct Notices {
        enum class BuildInfo { none, ofSimulation, ofGeneratedCode };

        const char* statusBarPhase = nullptr;
        bool namesTopModel = false; // in the status bar, before the model
        const char* verboseMessage = nullptr;
        BuildInfo buildInfo = BuildInfo::none;
    };

    Unpacker(const Target& target, const Notices& notices) : target_(target), notices_(notices) {}

    virtual void setAnchorDir();
    virtual void setTargetFile();
    virtual bool hasTarget() const;
    virtual fl::ustring getStoredTargetChecksum() const;
    virtual void unpackRelationships(const Extraction& extraction) = 0;

    /// Asked whenever the core checks say no; the record holds their reason, which a check that says no
    /// may replace.
    virtual bool toUnpackUsingExtraChecks() { return false; }
    virtual bool unsupportedCompiler();

    ZVCacheInfoRoot record_; // of the last call

    /// The record's package, opened once for the decision and the restore of one call, so that both see
    /// the same package and it is parsed once.
    const Reader& getReader();

private:
    bool toUnpack();
    bool toUnpackUsingCoreChecks();
    void setCacheDir();
    bool ZVCacheExists();
    bool matchesZVCacheChecksum();
    bool decide(UnpackReason reason, bool unpack);
    bool wasLeftUnfinished() const;
    void showPhase() const;
    void restore();

    /// Stamps the build folder with the package that the reader opened, so that the next decision stops
    /// at its info file. The package under the name may be another by now.
    void updatePackageChecksum();

    Target target_;
    Notices notices_;
    std::unique_ptr<Reader> reader_; // open only during a call
};

using UnpackerMakerInterface = MakerInterface<Unpacker>;

template <class T>
using UnpackerMaker = Maker<UnpackerMakerInterface, T>;

/// The shared unpacker of that class name.
Unpacker& getUnpacker(const fl::ustring& key);

} // namespace zvcache

// What packing means for each mode.
#include "engine/pack/Preparer.hpp"
#include "foundation/Filesystem.hpp"

namespace zvcache {
namespace {

/// For a target that is built from code: it may have charts and sub-models, and needs the project marker.
class BuiltTargetPreparer : public Preparer {
protected:
    // The keys go in first because setRelationships replaces the whole set; chart keys inserted
    // before it would be lost.
    void fill(const Target& target, const Keys& keys, const char16_t* charvoxKey) {
        setRelationships(keys);
        record_->getRelationshipsMutable().insertAll(charvoxRelationshipKeys(charvoxKey));
        setZvprojMarkerRelationship();
        locate(target);
        setSubModels();
    }
};

class SimPreparer final : public BuiltTargetPreparer {
    void fillPackInfo() override {
        fill(targets::sim,
             {u"ZVCacheRelationshipSim", u"ZVCacheRelationshipSimVex", u"ZVCacheRelationshipSimSharedUtils"},
             u"ZVCacheRelationshipSimCharvox");
        record_->setVexFileName(getVexFileName(record_));
    }
};

class RapidPreparer final : public BuiltTargetPreparer {
    void fillPackInfo() override {
        fill(targets::rapid,
             {u"ZVCacheRelationshipRapid", u"ZVCacheRelationshipRapidSharedUtils",
              u"ZVCacheRelationshipRapidRTP"},
             u"ZVCacheRelationshipRapidCharvox");
    }
};

class CoderPreparer final : public BuiltTargetPreparer {
    void fillPackInfo() override {
        fill(targets::coder, {u"ZVCacheRelationshipCoder", u"ZVCacheRelationshipCoderSharedUtils"},
             u"ZVCacheRelationshipCoderCharvox");
    }
};

class CoderTopPreparer final : public BuiltTargetPreparer {
    void fillPackInfo() override {
        Keys keys{u"ZVCacheRelationshipCoderTop", u"ZVCacheRelationshipCoderTopSharedUtils",
                  u"ZVCacheRelationshipCoderTopRef"};
        // With code generation only, the record names three keys of its own and no binaries;
        // otherwise this adds a fourth.
        if (!record_->getIsGenCodeOnly()) {
            keys.emplace_back(u"ZVCacheRelationshipCoderTopBinaries");
        }
        fill(targets::coderTop, keys, u"ZVCacheRelationshipCoderCharvox");
    }
};

class AccelPreparer final : public Preparer {
    // A compiled target always qualifies. One for the virtual machine qualifies only when its
    // bitcode file exists, and the file is looked for in that case alone.
    bool isApplicable() const override {
        return !record_->getIsVMTarget() || fl::filesystem::exists(getAccelVMBitcodeFile(record_));
    }

    // Does not go through fill: the keys depend on the kind of target, a deletion list is needed,
    // and sub-models are left as the record has them.
    void fillPackInfo() override {
        const Keys ofVirtualMachine{u"ZVCacheRelationshipAccel"};
        const Keys ofCompiled{u"ZVCacheRelationshipAccel", u"ZVCacheRelationshipAccelVex",
                              u"ZVCacheRelationshipAccelSim", u"ZVCacheRelationshipAccelSharedUtils"};

        setRelationships(record_->getIsVMTarget() ? ofVirtualMachine : ofCompiled);
        // Chart keys have to be in before the deletion list below copies the relationships, or the
        // chart parts would be missing from that list.
        record_->getRelationshipsMutable().insertAll(
            charvoxRelationshipKeys(u"ZVCacheRelationshipAccelCharvox"));
        setZvprojMarkerRelationship();

        // A target for the virtual machine also replaces what a compiled one left in the package.
        record_->getRelationshipsToDeleteMutable().assign(record_->getRelationships());
        // Example: a virtual machine target names only the Accel key of these four, so this adds
        // the Vex, Sim and SharedUtils keys to the deletions. For a compiled target all four are
        // already there.
        record_->getRelationshipsToDeleteMutable().insertAll(ofCompiled);

        locate(targets::accel);
        // A virtual machine target keeps whatever compiler the record already holds.
        if (!record_->getIsVMTarget()) {
            record_->setCompiler(querySimCompiler());
        }
    }
};

// Packs a target that is one folder: a single relationship, with no charts, project marker or
// sub-models set here. Subclasses choose only the target, since fillPackInfo is final.
class FolderPreparer : public Preparer {
protected:
    explicit FolderPreparer(const FolderTarget& target) : target_(target) {}

private:
    void fillPackInfo() final {
        setRelationships({target_.relationshipKey});
        locate(target_);
    }

    FolderTarget target_;
};

// The base constructor needs a target, so each folder mode gets its own type that can be created
// without arguments.
struct VRXDesignErrorDetectionPreparer final : FolderPreparer {
    VRXDesignErrorDetectionPreparer() : FolderPreparer(targets::errorDetection) {}
};

struct VRXPropertyProvingPreparer final : FolderPreparer {
    VRXPropertyProvingPreparer() : FolderPreparer(targets::propertyProving) {}
};

struct VRXTestGenerationPreparer final : FolderPreparer {
    VRXTestGenerationPreparer() : FolderPreparer(targets::testGeneration) {}
};

struct ZVWebViewPreparer final : FolderPreparer {
    ZVWebViewPreparer() : FolderPreparer(targets::webView) {}
};

struct VarCachePreparer final : FolderPreparer {
    VarCachePreparer() : FolderPreparer(targets::varCache) {}
};

// The string is the key that getPreparer takes. These classes sit in an unnamed namespace, so code
// elsewhere cannot name them directly and a changed key must be changed at its callers too.
const PreparerMaker<AccelPreparer> accel(u"AccelPreparer");
const PreparerMaker<CoderPreparer> coder(u"CoderPreparer");
const PreparerMaker<CoderTopPreparer> coderTop(u"CoderTopPreparer");
const PreparerMaker<RapidPreparer> rapid(u"RapidPreparer");
const PreparerMaker<VRXDesignErrorDetectionPreparer> errorDetection(u"VRXDesignErrorDetectionPreparer");
const PreparerMaker<VRXPropertyProvingPreparer> propertyProving(u"VRXPropertyProvingPreparer");
const PreparerMaker<VRXTestGenerationPreparer> testGeneration(u"VRXTestGenerationPreparer");
const PreparerMaker<ZVWebViewPreparer> webView(u"ZVWebViewPreparer");
const PreparerMaker<SimPreparer> sim(u"SimPreparer");
const PreparerMaker<VarCachePreparer> varCache(u"VarCachePreparer");

} // namespace
} // namespace zvcache

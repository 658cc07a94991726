// One opening of a model package. On top of the OPC container it keeps two tables, each in a part:
//
//     /info/partSignatures.xml    a salted digest of the file behind every part
//     /info/partInformation.xml   the requested name of every part that is stored under another
//
// Both are loaded on first use, and written back by `close` when parts were added or deleted.
#pragma once

#include "common/ExceptionThrower.hpp"
#include "common/ModelRefOPCDefinitions.hpp"
#include "foundation/Beneath.hpp"
#include "model/Elements.hpp"
#include "services/Switches.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

/// Below 1, extracted files are not checked against their signatures.
extern ZvTestingHook* const ZVTH_ProtectedModelPartChecksumChecks;

namespace mdlref {

class ModelRefOPCPackage {
public:
    using Bytes = ModelRefOPCPartDefinition::Bytes;
    using Part = opc::model::Part;
    using PartName = opc::model::PartName;
    using Path = fl::filesystem::basic_path;

    /// Gives the file of a part. A name for which it has none makes the package changed or corrupted.
    using PartMapper = std::function<std::optional<Path>(
        const fl::ustring& requestedName, const zvsvString& folder, const zvsvString& relationshipName)>;

    /// Told of each file that a restore is about to create or replace, before anything happens to it.
    using ChangeNotice = std::function<void(const Path& file)>;

    /// The physical package and the helper must outlive this object.
    ModelRefOPCPackage(opc::interfaces::IPhysicalPackage& physical, zvsvString fileName,
                       std::unique_ptr<ExceptionThrower> exceptionThrower, const ModelRefOPCHelper& helper);
    ModelRefOPCPackage(opc::interfaces::IPhysicalPackage& physical, zvsvString fileName,
                       const ModelRefOPCHelper& helper);

    /// Does not close: a package that is only released stays as it was on disk.
    virtual ~ModelRefOPCPackage() = default;

    void open(opc::interfaces::OpenMode mode);
    void close();

    opc::model::Package* getOPCPackagePtr() const { return package_.get(); }
    const zvsvString& getModelName() const { return modelName_; }
    const ModelRefOPCHelper& getHelper() const { return helper_; }

    Part getPart(const PartName& name) const { return package_->getPart(name); }
    Part getTargetPart(const opc::model::Relationship& relationship) const;
    std::vector<opc::model::Relationship> getRelationshipsByType(const fl::ustring& type) const;
    bool hasRelationship(const zvsvString& name, const zvsvString& year) const;

    /// The files of the relationship's parts, as `map` gives them for an empty folder.
    std::vector<fl::ustring> getListOfPartsInRelationship(const zvsvString& name, const zvsvString& year,
                                                          const PartMapper& map) const;

    /// A legal part name that is close to the requested one and not yet taken.
    fl::ustring makeUniquePartName(const zvsvString& requestedName) const;

    /// Adds the files that the record's relationship kinds have collected, and takes them from the kinds.
    /// Where the record's target file is among them, gives its checksum, of the very bytes packed.
    std::optional<fl::ustring> addRelationshipsAndParts(const zvcache::ZVCacheInfoRoot& record);

    void addPart(ModelRefOPCPartDefinition& definition);
    void addPart(ModelRefOPCPartDefinition& definition, const Bytes& key, const Bytes& initializationVector);
    void addRelationship(const ModelRefOPCRelationshipDefinition& definition);
    void deletePart(const PartName& name);
    void deleteRelationship(const fl::ustring& id, const zvsvString& name, const zvsvString& year);

    // For info parts, which are in neither table.
    Part createPart(const PartName& name, const opc::model::ContentType& contentType);
    void createInternalRelationship(const fl::ustring& type, const opc::model::URI& target);
    void deleteInternalPart(const fl::ustring& relationshipType);

    // Signatures, in PartSignatures.cpp.
    void cachePartChecksums() const;
    void forgetSignatures() const;
    void recordHashForPart(const ModelRefOPCPartDefinition& definition, const zvsvString& signature) const;
    void removeChecksumForPart(const PartName& name) const;
    void writeBackSignaturePart();

    /// Empty for a part without a signature.
    zvsvString getStoredChecksumForPart(const Part& part) const;

    /// The same text for the same part names and contents, whichever package holds them.
    fl::ustring getSharedUtilsSignature(const zvsvString& name, const zvsvString& year) const;

    // Requested names, in PartInformation.cpp.
    void cachePartAttributes() const;
    void recordPartAttributes(const ModelRefOPCPartDefinition& definition) const;
    void removePartAttributes(const PartName& name) const;
    fl::ustring getOrigPartName(const fl::ustring& storedName) const;
    void writeBackPartAttributes();

    // Extraction, in PartExtraction.cpp. A file that is not whole and sound is never left behind. Every
    // file and folder is reached below one folder and never through a link (fl::filesystem::Beneath);
    // where no such folder is given, it is the one that holds the file.
    bool extractionRequired(const Part& part, const Path& target) const;
    void setupForPartExtraction(const Path& target) const;
    void extractPartToFileName(const Part& part, const zvsvString& file, bool notify) const;
    void checkExtractedPartConsistency(const Part& part, const zvsvString& file) const;

    /// Always writes the file, and takes a part without a signature as it is, as older packages have them.
    void extractAndVerifyPart(const Part& part, const zvsvString& file, bool notify = true) const;

    /// Leaves a file alone that matches the part's signature.
    virtual void checkAndExtractPart(const zvsvString& relationshipName, const zvsvString& year,
                                     const Part& part, const Path& target, bool notify) const;
    void checkAndExtractPart(const zvsvString& relationshipName, const zvsvString& year, const Part& part,
                             const Path& target) const;

    /// The parts of a relationship and the file of each: the target of parts[i] is targets[i]. A package
    /// of many files holds each path once: the list that the path manager is told of.
    struct PartTargets {
        std::vector<Part> parts;
        std::vector<fl::ustring> targets;
    };

    /// Writes nothing, and refuses each name for which `map` has no file.
    PartTargets mapPartsInRelationship(const zvsvString& folder, const zvsvString& name,
                                       const zvsvString& year, const PartMapper& map) const;

    /// Once the names of the targets have been judged with `whyNoFilesCanHave`. Writes nothing but below
    /// the folder of `below`, and tells `beforeChanging` of each file before it creates or replaces it.
    void writeParts(fl::filesystem::Beneath& below, const PartTargets& mapped,
                    const ChangeNotice& beforeChanging = {}) const;

    /// Both, with that judgement between them, so that a forged name leaves the folder as it was.
    void writePartsInRelationshipToDir(const zvsvString& folder, const zvsvString& name,
                                       const zvsvString& year, const PartMapper& map) const;

    /// Reports a part that says it belongs to the relationship, but that the relationship does not lead to.
    /// Damage to the table of relationships would otherwise just make files go missing.
    void checkRelationshipIsComplete(const zvsvString& name, const zvsvString& year) const;

    virtual zvsvString getPurpose() const;
    virtual zvsvString getTempFileExtension() const;

protected:
    virtual void extraOpenActions(opc::interfaces::OpenMode /*mode*/) {}
    virtual void extraCloseActions() {}
    virtual void extraAddRelationshipActions(const ModelRefOPCRelationshipDefinition& /*definition*/) {}
    virtual void extraDeleteRelationshipActions(const fl::ustring& /*id*/, const zvsvString& /*name*/,
                                                const zvsvString& /*year*/) {}

private:
    using PartVisitor = std::function<void(const Part& part)>;

    /// A signature's text exactly as it was read or recorded, since a repack writes it back and damage may
    /// have left any text there. There is one for every part, so the usual text, the Base64 of a digest, is
    /// held as the digest's bytes, inside the table's row.
    class StoredSignature {
    public:
        explicit StoredSignature(fl::ustring_view text);
        fl::ustring text() const;

        /// The row of a part whose signature was removed, until the table closes the gap.
        static StoredSignature removed() { return StoredSignature(); }
        bool isRemoved() const { return std::holds_alternative<std::monostate>(form_); }

    private:
        StoredSignature() = default;

        static constexpr std::size_t digestSize = 64;
        static constexpr std::size_t textSize = (digestSize + 2) / 3 * 4;
        using Digest = std::array<std::uint8_t, digestSize>;

        std::variant<std::monostate, Digest, fl::ustring> form_;
    };

    /// The signatures by part name, in one array of rows rather than a node each, since a package may hold
    /// a hundred thousand. A row that comes out of order, as a pack adds now and then, and the gaps that
    /// removals leave are sorted away before the next lookup; of two rows of one name the later holds.
    class SignatureTable {
    public:
        void reserve(std::size_t more) { rows_.reserve(rows_.size() + more); }
        void assign(const PartName& name, StoredSignature signature);
        void remove(const PartName& name);
        /// Null for a part without a signature.
        const StoredSignature* find(const PartName& name) const;

        template <class Visit>
        void forEach(const Visit& visit) const {
            sort();
            for (const auto& [name, signature] : rows_) {
                if (!signature.isRemoved()) {
                    visit(name, signature);
                }
            }
        }

    private:
        using Row = std::pair<PartName, StoredSignature>;

        /// The row of the name among the sorted ones, or the end.
        std::vector<Row>::iterator search(const PartName& name) const;
        void sort() const;

        mutable std::vector<Row> rows_;
        mutable std::size_t sorted_ = 0; // the rows before this are in order, each of another name
        mutable std::size_t removed_ = 0;
        mutable std::size_t last_ = 0; // the row found last, since parts are mostly asked for in order
    };

    /// Reports the package as changed or corrupted unless the condition holds.
    void require(bool isSound) const;

    /// Reports failures of the container as damage.
    void reportingDamage(const std::function<void()>& action) const;

    /// The relationship must be there. Failures of the container are reported as damage.
    void forEachPart(const zvsvString& name, const zvsvString& year, const PartVisitor& visit) const;
    Path mapPart(const Part& part, const zvsvString& folder, const zvsvString& name,
                 const PartMapper& map) const;

    /// The package's own copy of the name, which shares its text with the package's tables, or the name
    /// itself for a part that the package lacks.
    PartName getOwnName(const PartName& name) const;

    /// The same steps, below `below`'s folder. `found` is what the target is before the restore.
    bool extractionRequired(fl::filesystem::Beneath& below, const Part& part, const Path& target,
                            fl::filesystem::file_status found) const;
    void setupForPartExtraction(fl::filesystem::Beneath& below, const Path& target,
                                fl::filesystem::file_status found) const;
    void restorePart(fl::filesystem::Beneath& below, const Part& part, const Path& target,
                     const ChangeNotice& beforeChanging) const;
    /// Gives the signature of the bytes written.
    zvsvString writePartToFile(fl::filesystem::Beneath& below, const Part& part, const Path& file) const;
    zvsvString signatureOfFile(fl::filesystem::Beneath& below, const Path& file) const;

    /// Removes the file when `signatureOfFile` disagrees with the part's stored signature.
    void checkContent(fl::filesystem::Beneath& below, const Part& part, const Path& file,
                      const std::function<zvsvString()>& signatureOfFile) const;

    fl::ustring encodePartName(const zvsvString& requestedName) const;
    /// `create` gives the part's signature.
    void addPart(ModelRefOPCPartDefinition& definition, const std::function<zvsvString()>& create);
    Part createTablePart(const PartName& name, const opc::model::ContentType& contentType,
                         const fl::ustring& type);

    std::unique_ptr<opc::model::Package> package_;
    zvsvString fileName_;
    zvsvString modelName_;
    const ModelRefOPCHelper& helper_;
    std::unique_ptr<ExceptionThrower> exceptionThrower_;
    opc::interfaces::OpenMode openMode_ = opc::interfaces::OpenMode::create;
    bool tablesChanged_ = false;

    // Copies of what the package holds, which is why const operations may fill them.
    mutable std::optional<SignatureTable> partChecksums_;
    mutable zvcache::PartAttributes partAttributes_;
};

} // namespace mdlref

#include "common/ModelRefOPCPackage.hpp"

#include "common/Log.hpp"
#include "common/PackageFile.hpp"
#include "common/PackageNames.hpp"
#include "common/Relationship.hpp"
#include "common/ZVCacheLocalUtils.hpp"

#include <algorithm>

namespace mdlref {
namespace {

using opc::interfaces::CompressionType;
using opc::interfaces::OpenMode;
using opc::model::URI;

constexpr zvcache::Logger logger("Zorvel::zvcache::opcPackage");

// A taken name gets a counter before its last dot. A name that would continue the name of a part, as
// "/a/foo.c/x.h" continues "/a/Foo.c", has to leave that part's folder instead: the counter goes into the
// folder's own segment, before its last dot or at its end.

/// Where a counter goes into the segment of `name` that ends at `end`.
std::size_t counterPositionInSegment(const fl::ustring& name, std::size_t end) {
    const std::size_t begin = name.rfind(u'/', end - 1);
    const std::size_t dot = name.rfind(URI::getDot(), end - 1);
    return dot != fl::ustring::npos && dot > begin ? dot : end;
}

/// The end of the segment of `name` that holds as many slashes before it as `prefix` holds.
std::size_t endOfSegmentAsDeepAs(const fl::ustring& name, fl::ustring_view prefix) {
    std::size_t end = 0;
    for (auto slashes = std::count(prefix.begin(), prefix.end(), u'/'); slashes > 0; --slashes) {
        end = std::min(name.find(u'/', end + 1), name.size());
    }
    return end;
}

fl::ustring withCounter(fl::ustring name, std::size_t position, std::uint32_t counter) {
    return name.insert(position, u'_' + fl::i18n::to_ustring(std::to_string(counter)));
}

/// Whether `name` is `base`, or `base` with a counter in one of the places that naming gives it.
bool derivesFrom(const fl::ustring& name, const fl::ustring& base) {
    const auto position = static_cast<std::size_t>(
        std::mismatch(base.begin(), base.end(), name.begin(), name.end()).first - base.begin());
    if (name.size() == base.size()) {
        return position == base.size();
    }
    const std::size_t digitsEnd = std::min(name.find_first_not_of(u"0123456789", position + 1), name.size());
    if (position >= name.size() || name[position] != u'_' || digitsEnd == position + 1 ||
        fl::ustring_view(name).substr(digitsEnd) != fl::ustring_view(base).substr(position)) {
        return false;
    }
    const std::size_t segmentEnd = base.find(u'/', position);
    return position == base.rfind(URI::getDot()) ||
           (segmentEnd != fl::ustring::npos && counterPositionInSegment(base, segmentEnd) == position);
}

} // namespace

ModelRefOPCPackage::ModelRefOPCPackage(opc::interfaces::IPhysicalPackage& physical, zvsvString fileName,
                                       std::unique_ptr<ExceptionThrower> exceptionThrower,
                                       const ModelRefOPCHelper& helper)
    : package_(std::make_unique<opc::model::Package>(physical)), fileName_(std::move(fileName)),
      modelName_(getModelNameFromFileName(fileName_)), helper_(helper),
      exceptionThrower_(std::move(exceptionThrower)) {}

ModelRefOPCPackage::ModelRefOPCPackage(opc::interfaces::IPhysicalPackage& physical, zvsvString fileName,
                                       const ModelRefOPCHelper& helper)
    : ModelRefOPCPackage(physical, std::move(fileName), std::make_unique<ZVCacheExceptionThrower>(), helper) {
}

zvsvString ModelRefOPCPackage::getPurpose() const {
    return getPackagedZvsvString();
}

zvsvString ModelRefOPCPackage::getTempFileExtension() const {
    return getPackagedTempFileExtension();
}

void ModelRefOPCPackage::open(OpenMode mode) {
    package_->open(mode);
    openMode_ = mode;
    tablesChanged_ = false;
    forgetSignatures();
    partAttributes_ = {};
    extraOpenActions(mode);
}

void ModelRefOPCPackage::close() {
    extraCloseActions();
    if (tablesChanged_) {
        writeBackSignaturePart();
        writeBackPartAttributes();
    }
    // Like the container's own tables, ours are of no use once they are written.
    forgetSignatures();
    partAttributes_ = {};
    package_->close();
}

void ModelRefOPCPackage::require(bool isSound) const {
    if (!isSound) {
        exceptionThrower_->throwChangedOrCorrupted(fileName_);
    }
}

opc::model::Part ModelRefOPCPackage::getTargetPart(const opc::model::Relationship& relationship) const {
    return getPart(PartName(getPartNameFromRelationship(relationship)));
}

std::vector<opc::model::Relationship>
ModelRefOPCPackage::getRelationshipsByType(const fl::ustring& type) const {
    return package_->getRelationshipsByType(type);
}

bool ModelRefOPCPackage::hasRelationship(const zvsvString& name, const zvsvString& year) const {
    return package_->countRelationshipsOfType(getRelationshipType(name, year, getPurpose())) > 0;
}

void ModelRefOPCPackage::checkRelationshipIsComplete(const zvsvString& name, const zvsvString& year) const {
    std::set<PartName> targets;
    package_->forEachRelationshipOfType(getRelationshipType(name, year, getPurpose()),
                                        [&](const opc::model::Relationship& relationship) {
                                            targets.insert(getOwnName(PartName(relationship.getTargetURI())));
                                        });
    for (const Part& part : package_->getPartsByContentType(getContentType(name, {}, getPurpose()) + u'+')) {
        require(targets.contains(part.getName()));
    }
}

opc::model::PartName ModelRefOPCPackage::getOwnName(const PartName& name) const {
    return package_->hasPart(name) ? getPart(name).getName() : name;
}

void ModelRefOPCPackage::reportingDamage(const std::function<void()>& action) const {
    try {
        action();
    } catch (const opc::Exception& failure) {
        exceptionThrower_->throwChangedOrCorruptedDetailed(fileName_, failure);
    }
}

void ModelRefOPCPackage::forEachPart(const zvsvString& name, const zvsvString& year,
                                     const PartVisitor& visit) const {
    reportingDamage([&] {
        const fl::ustring type = getRelationshipType(name, year, getPurpose());
        require(package_->countRelationshipsOfType(type) > 0);
        checkRelationshipIsComplete(name, year);
        package_->forEachRelationshipOfType(type, [&](const opc::model::Relationship& relationship) {
            const Part part = getTargetPart(relationship);
            // The container ignores case and files do not, and no CRC covers the name of a ZIP entry.
            require(part.getName().toString() == getPartNameFromRelationship(relationship));
            visit(part);
        });
    });
}

fl::filesystem::basic_path ModelRefOPCPackage::mapPart(const Part& part, const zvsvString& folder,
                                                       const zvsvString& name, const PartMapper& map) const {
    const fl::ustring storedName(part.getName().toString());
    const fl::ustring requestedName = getOrigPartName(storedName);
    // No signature covers names. A damaged one shows in that the two no longer fit each other.
    require(derivesFrom(storedName, encodePartName(requestedName)));
    const std::optional<Path> file = map(requestedName, folder, name);
    require(file.has_value());
    return file.value();
}

std::vector<fl::ustring> ModelRefOPCPackage::getListOfPartsInRelationship(const zvsvString& name,
                                                                          const zvsvString& year,
                                                                          const PartMapper& map) const {
    std::vector<fl::ustring> files;
    forEachPart(name, year, [&](const Part& part) { files.push_back(mapPart(part, {}, name, map).text()); });
    return files;
}

fl::ustring ModelRefOPCPackage::encodePartName(const zvsvString& requestedName) const {
    const bool keepsBackslashes = zvcache::getPlatformString(false) == u"win64";
    fl::ustring name;
    name.reserve(requestedName.size() + 1);
    for (std::size_t i = 0; i < requestedName.size(); ++i) {
        const char16_t unit = requestedName[i];
        name += unit == u'%' || (unit == u'\\' && !keepsBackslashes) ? u'_' : unit;
        // ECMA-376 lets no segment end in a dot.
        if (unit == URI::getDot() && (i + 1 == requestedName.size() || requestedName[i + 1] == u'/')) {
            name += u'_';
        }
    }
    name = URI::encodeComponent(name, u"/+@");
    return name.find(URI::getDot()) == fl::ustring::npos ? name + getTempFileExtension() : name;
}

fl::ustring ModelRefOPCPackage::makeUniquePartName(const zvsvString& requestedName) const {
    const fl::ustring base = encodePartName(requestedName);
    std::size_t position = base.rfind(URI::getDot());
    fl::ustring candidate = base;
    for (std::uint32_t counter = 1;; ++counter) {
        const std::optional<PartName> inTheWay = package_->findPartInTheWayOf(PartName(candidate));
        if (!inTheWay) {
            return candidate;
        }
        if (const fl::ustring_view taken = inTheWay->toString(); taken.size() < candidate.size()) {
            // A counter adds no slash, so the folder ends in the base name where it ends in the candidate.
            const std::size_t folderEnd = endOfSegmentAsDeepAs(base, taken);
            position = std::min(position, counterPositionInSegment(base, folderEnd));
        }
        candidate = withCounter(base, position, counter);
    }
}

std::optional<fl::ustring>
ModelRefOPCPackage::addRelationshipsAndParts(const zvcache::ZVCacheInfoRoot& record) {
    const fl::ustring& release = record->getRelease();
    const fl::ustring& platform = record->getPlatform();
    std::optional<foundation::crypto::FileChecksum> ofTarget;
    std::size_t count = 0;
    for (const fl::ustring& key : record->getRelationships()) {
        count += getRelationship(key).getCollectedFiles().size();
    }
    // At once, since growing the table would hold it twice for a moment.
    cachePartChecksums();
    partChecksums_->reserve(count);
    for (const fl::ustring& key : record->getRelationships()) {
        Relationship& kind = getRelationship(key);
        const fl::ustring name = kind.getRelationshipName(release, platform);
        const std::vector<zvsvString> properties = kind.getPartProperties(release, platform);
        for (std::set<FileData> files = kind.takeCollectedFiles(); !files.empty();) {
            const auto node = files.extract(files.begin());
            const FileData& file = node.value();
            ZVCacheOPCPartDefinition part(file.sourcePath, kind.getDestination(release, platform, file), name,
                                          Relationship::getExtension(file.sourcePath), properties);
            logger.log(zvcache::logSeverity, "part: ", part.dest);
            foundation::crypto::FileChecksum* const checksum =
                file.sourcePath == record->getTargetFile() ? &ofTarget.emplace() : nullptr;
            addPart(part, [&] { return part.createPart(*this, getPurpose(), checksum); });
            logger.log(zvcache::logSeverity, "uniquePart: ", part.storedName);
            addRelationship(ZVCacheOPCRelationshipDefinition(part.storedName, kind.getReleaseYear(), name));
        }
    }
    return ofTarget ? std::optional(ofTarget->text()) : std::nullopt;
}

void ModelRefOPCPackage::addPart(ModelRefOPCPartDefinition& definition) {
    addPart(definition, [&] { return definition.createPart(*this, getPurpose()); });
}

void ModelRefOPCPackage::addPart(ModelRefOPCPartDefinition& definition, const Bytes& key,
                                 const Bytes& initializationVector) {
    addPart(definition, [&] {
        definition.createPart(*this, getPurpose(), key, initializationVector);
        return definition.getPartContentHash(helper_);
    });
}

void ModelRefOPCPackage::addPart(ModelRefOPCPartDefinition& definition,
                                 const std::function<zvsvString()>& create) {
    if (definition.storedName.empty()) {
        definition.storedName = makeUniquePartName(definition.dest);
    }
    const zvsvString signature = create();
    tablesChanged_ = true;
    recordHashForPart(definition, signature);
    recordPartAttributes(definition);
}

void ModelRefOPCPackage::addRelationship(const ModelRefOPCRelationshipDefinition& definition) {
    definition.createRelationship(*this);
    extraAddRelationshipActions(definition);
}

void ModelRefOPCPackage::deletePart(const PartName& name) {
    // First, because loading checks the names against the parts that are there.
    cachePartAttributes();
    package_->deletePart(name);
    tablesChanged_ = true;
    removeChecksumForPart(name);
    removePartAttributes(name);
}

void ModelRefOPCPackage::deleteRelationship(const fl::ustring& id, const zvsvString& name,
                                            const zvsvString& year) {
    package_->deleteRelationship(id);
    extraDeleteRelationshipActions(id, name, year);
}

opc::model::Part ModelRefOPCPackage::createPart(const PartName& name,
                                                const opc::model::ContentType& contentType) {
    return package_->createPart(name, contentType, {CompressionType::normal});
}

void ModelRefOPCPackage::createInternalRelationship(const fl::ustring& type, const URI& target) {
    package_->createInternalRelationship(type, target);
}

void ModelRefOPCPackage::deleteInternalPart(const fl::ustring& relationshipType) {
    if (openMode_ != OpenMode::readWrite) {
        return;
    }
    for (const auto& relationship : getRelationshipsByType(relationshipType)) {
        const Part part = getTargetPart(relationship);
        package_->deleteRelationship(relationship.getID());
        package_->deletePart(part.getName());
    }
}

opc::model::Part ModelRefOPCPackage::createTablePart(const PartName& name,
                                                     const opc::model::ContentType& contentType,
                                                     const fl::ustring& type) {
    Part part = package_->createPart(name, contentType, {CompressionType::fast});
    createInternalRelationship(type, name.getURI());
    return part;
}

} // namespace mdlref

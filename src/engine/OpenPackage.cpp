#include "engine/OpenPackage.hpp"

#include "common/ElementPart.hpp"
#include "common/Relationship.hpp"
#include "engine/Messages.hpp"
#include "services/FileNameUtils.hpp"
#include "services/Release.hpp"

namespace zvcache {
namespace {

using foundation::core::except::raise;
using opc::interfaces::OpenMode;

fl::ustring checksumOf(const fl::filesystem::File* file) {
    if (file == nullptr) {
        throw std::logic_error("there is no such file of the package");
    }
    return zvu::crypto::getFileChecksum(*file);
}

template <class X>
X readInformationPart(const mdlref::ModelRefOPCPackage& package, const fl::ustring& relationshipType,
                      const qx::zero::Model& model, const fl::ustring& packageFile) {
    const auto relationships = package.getRelationshipsByType(relationshipType);
    if (relationships.empty()) {
        return {};
    }
    if (relationships.size() == 1) {
        if (X element =
                readElementFromPart<X>(model, package.getTargetPart(relationships.front()), Rows::none)) {
            return element;
        }
    }
    raise(Zorvel::cache::zorvelCacheChangedOrCorrupted(packageFile));
}

} // namespace

OpenPackage::OpenPackage(const zvsvString& path, OpenMode mode)
    : physicalPackage(path, mode != OpenMode::create), package(physicalPackage, path, helper),
      coreProperties(package.getOPCPackagePtr()) {
    package.open(mode);
}

fl::ustring OpenPackage::getZVCacheRelease(const fl::ustring& packageFile) const {
    const opc::kvservices::CoreProperties properties = coreProperties.getCoreProperties();
    if (properties.getContentType() != zvCacheContentType) {
        raise(Zorvel::cache::zipIsNoZorvelCache(packageFile));
    }
    return properties.getVARNIXRelease();
}

fl::ustring OpenPackage::getChecksumAsOpened() const {
    return checksumOf(physicalPackage.openedFile());
}

fl::ustring OpenPackage::getChecksumAsWritten() const {
    if (const fl::ustring* checksum = physicalPackage.committedChecksum()) {
        return *checksum;
    }
    throw std::logic_error("the package has not been written");
}

MasterInformation readMasterInformationPart(const mdlref::ModelRefOPCPackage& package,
                                            const qx::zero::Model& model, const fl::ustring& packageFile) {
    const fl::ustring type = mdlref::getRelationship(masterInfoKey).getInternalRelationshipType({}, {});
    return readInformationPart<MasterInformation>(package, type, model, packageFile);
}

Information readExtraInformationPart(const mdlref::ModelRefOPCPackage& package, const qx::zero::Model& model,
                                     const fl::ustring& release, const fl::ustring& platform,
                                     const fl::ustring& packageFile) {
    const fl::ustring type =
        mdlref::getRelationship(extraInfoKey).getInternalRelationshipType(release, platform);
    return readInformationPart<Information>(package, type, model, packageFile);
}

bool isReleaseBefore2018(const fl::ustring& release) {
    const auto parsed = zvu::ZorvelRelease::fromString(release);
    return zvu::ZorvelVersions::isKnownRelease(parsed) && parsed < zvu::ZorvelRelease(2018, 0);
}

void translatingWriteFailures(const fl::ustring& packageFile, const std::function<void()>& write) {
    try {
        write();
    } catch (const opc::model::PackagePermissionDenied&) {
        raise(Zorvel::cache::cannotWriteZorvelCachePermissionDenied(packageFile));
    } catch (const opc::model::UnreadablePackage& refusal) {
        raise(Zorvel::cache::packageTooLargeToRead(packageFile, refusal.what()));
    } catch (const opc::Exception& failure) {
        if (std::string_view(failure.what()).empty()) {
            raise(Zorvel::cache::cannotWriteZorvelCache(packageFile));
        }
        raise(Zorvel::cache::cannotWriteZorvelCacheDetailed(packageFile, failure.what()));
    }
}

} // namespace zvcache

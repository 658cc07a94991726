// A cache package file, open, and the information parts as the reader and the editor both find them.
#pragma once

#include "common/ModelRefOPCPackage.hpp"
#include "opc/CoreProperties.hpp"
#include "opc/ZipPhysicalPackage.hpp"

namespace zvcache {

/// Changes reach the file only through `package.close()`.
struct OpenPackage {
    OpenPackage(const zvsvString& path, opc::interfaces::OpenMode mode);

    /// The release of the host that created the package, or "zipIsNoZorvelCache" for a ZIP file of
    /// another kind, such as an office document, which the cache must neither read as a damaged package
    /// nor tell the user to delete. It reads the properties once, as each reading counts against what the
    /// package may make its reader keep.
    fl::ustring getZVCacheRelease(const fl::ustring& packageFile) const;

    /// Of the package as this object opened it, read through the file that it opened, and of the bytes
    /// that `package.close()` wrote, taken as it wrote them: another process may have put another under
    /// its name since, or written into the file. Each fails when there is no such file yet.
    fl::ustring getChecksumAsOpened() const;
    fl::ustring getChecksumAsWritten() const;

    opc::zippackage::ZipPhysicalPackage physicalPackage;
    mdlref::ModelRefOPCHelper helper;
    mdlref::ModelRefOPCPackage package;
    opc::kvservices::CorePropertiesManager coreProperties;
};

/// What the core properties of every cache package say that it is.
inline constexpr const char16_t* zvCacheContentType = u"application/vnd.kelvane.zorvel.zorvelcache";

inline constexpr const char16_t* masterInfoKey = u"ZVCacheRelationshipMasterInfo";
inline constexpr const char16_t* extraInfoKey = u"ZVCacheRelationshipExtraInfo";
inline constexpr const char16_t* browserInfoKey = u"ZVCacheRelationshipBrowserInfo";

/// Both parse into `model`, and give the empty handle when the package has no such part. A part that is
/// there but unusable raises "zorvelCacheChangedOrCorrupted" with `packageFile`.
MasterInformation readMasterInformationPart(const mdlref::ModelRefOPCPackage& package,
                                            const qx::zero::Model& model, const fl::ustring& packageFile);
Information readExtraInformationPart(const mdlref::ModelRefOPCPackage& package, const qx::zero::Model& model,
                                     const fl::ustring& release, const fl::ustring& platform,
                                     const fl::ustring& packageFile);

/// Releases before 2018 wrote no master information. False for a release that the host does not know.
bool isReleaseBefore2018(const fl::ustring& release);

/// Runs what writes the package, and turns the failures of the container into messages that name it.
void translatingWriteFailures(const fl::ustring& packageFile, const std::function<void()>& write);

} // namespace zvcache

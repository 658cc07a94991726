/*
 * Reads the information objects that older packages store as host data files, one per release and
 * platform and one master for the package. Both getters go through readLegacyInformation, which
 * finds the part by its relationship, extracts it to a temporary file and loads one variable from
 * it. Each getter keeps its result in the reader, so the package is read for it only once.
 */
#include "common/PackageNames.hpp"
#include "engine/Reader.hpp"
#include "opc/TempfileGuard.hpp"
#include "services/DataFile.hpp"

namespace zvcache {

zvsvString Reader::getLegacyExtraInformationName(const zvsvString& release, const zvsvString& platform) {
    // For release R1 and platform all this gives extraInformation_R1_all.
    return u"extraInformation_" + release + u'_' + platform;
}

vyArray Reader::getHostExtraInformation(const zvsvString& release, const zvsvString& platform) {
    // Later calls get the array kept here, whatever release and platform they pass. If the read
    // raises, nothing is kept and the next call tries again.
    if (!hostExtraInformation_) {
        hostExtraInformation_ = readLegacyInformation(getLegacyExtraInformationName(release, platform), "gi",
                                                      "Zorvel.packagedmodel.Information");
    }
    return *hostExtraInformation_;
}

vyArray Reader::getHostMasterInformation() {
    if (!hostMasterInformation_) {
        hostMasterInformation_ =
            readLegacyInformation(u"masterInformation", "giMaster", "Zorvel.packagedmodel.MasterInformation");
    }
    return *hostMasterInformation_;
}

matrix::unique_array Reader::readLegacyInformation(const zvsvString& relationshipName,
                                                   std::string_view variable,
                                                   std::string_view hostClass) const {
    const auto relationships = getPackage().getRelationshipsByType(
        mdlref::getRelationshipType(relationshipName, u"2015", mdlref::getPackagedZvsvString()));
    // None and several are refused alike, since the part to read must be unambiguous.
    if (relationships.size() != 1) {
        exceptionThrower_.throwChangedOrCorrupted(packagePath_);
    }

    // The host reads data files only from disk.
    const opc::util::TempfileGuard temporary;
    reportingDamage([&] {
        getPackage().extractAndVerifyPart(getPackage().getTargetPart(relationships.front()),
                                          temporary.getFileName());
    });
    // Declared after the temporary file's guard, so it is destroyed first, while the guard still
    // stands.
    const auto file = vxd_developer_api::vxdOpen(fl::i18n::to_string(temporary.getFileName()));
    matrix::unique_array object = file ? vxd_developer_api::vxdGetVariable(file, variable) : nullptr;
    // A file that did not open and a variable of another class both end at this check.
    if (!vyIsClass(object.get(), hostClass)) {
        exceptionThrower_.throwChangedOrCorrupted(packagePath_);
    }
    return object;
}

} // namespace zvcache

// How a model package names and types what it holds. Stored packages rely on every text made here.
//
// A package has a category. Caches are "zorvelcache"; protected models, another client of this layer,
// are "protected" and have three more info parts.
#pragma once

#include "opc/Package.hpp"
#include "services/HostString.hpp"

#include <optional>
#include <span>

namespace mdlref {

zvsvString getPackagedZvsvString();
zvsvString getProtectedZvsvString();

/// What a file without an extension is given inside a package, dot included.
zvsvString getPackagedTempFileExtension();
zvsvString getProtectedTempFileExtension();

/// <schema base>zorvel/<category>/<year>/relationships/<name>
zvsvString getRelationshipType(const zvsvString& name, const zvsvString& year, const zvsvString& category);

/// application/vnd.kelvane.zorvel.<category>.<name>[+<extension>][;<parameter>]...
zvsvString getContentType(const zvsvString& name, const zvsvString& extension,
                          const std::vector<zvsvString>& parameters, const zvsvString& category);
zvsvString getContentType(const zvsvString& name, const zvsvString& extension, const zvsvString& category);

/// The XML namespace <schema base>zorvel/<year>/<name>.
fl::ustring getXmlNamespace(const fl::ustring& name, const fl::ustring& year);

opc::model::PartName getSignaturePartName();
opc::model::ContentType getSignaturePartContentType(const zvsvString& category);
fl::ustring getSignaturePartRelationship(const zvsvString& category);

opc::model::PartName getPartInformationPartName();
opc::model::ContentType getPartInformationPartContentType(const zvsvString& category);
fl::ustring getPartInformationPartRelationship(const zvsvString& category);

opc::model::PartName getCurrentFolderBrowserPartName();
opc::model::ContentType getCurrentFolderBrowserPartContentType(const zvsvString& category);
fl::ustring getCurrentFolderBrowserPartRelationship(const zvsvString& category);
zvsvString getCurrentFolderBrowserRelationshipYear(const zvsvString& category);

opc::model::PartName getEncryptionPartName();
opc::model::ContentType getEncryptionPartContentType();
fl::ustring getEncryptionPartRelationship();

opc::model::PartName getGraphicalInterfacePartName();
opc::model::ContentType getGraphicalInterfacePartContentType();
fl::ustring getGraphicalInterfacePartRelationship();

opc::model::PartName getStructuralChecksumPartName();
opc::model::ContentType getStructuralChecksumPartContentType();
fl::ustring getStructuralChecksumPartRelationship();

fl::ustring getPartNameFromRelationship(const opc::model::Relationship& relationship);

bool partMatchesReleaseAndPlatform(const opc::model::Part& part, const zvsvString& release,
                                   const zvsvString& platform);

/// What the names of the files that one restore writes make impossible on disk, whatever the folders hold
/// already; nothing when they fit together. There is a list for each relationship, which must name each
/// file once, while two relationships may restore one file. Refusing a package for this before anything
/// is written leaves no half-restored target behind, and an error that names the package.
std::optional<std::string> whyNoFilesCanHave(std::span<const std::span<const fl::ustring>> relationships);
std::optional<std::string> whyNoFilesCanHave(std::span<const fl::ustring> files);

} // namespace mdlref

// Where a build folder keeps its info file: <build folder>/klvinternal/zorvel_cache.xml.
#pragma once

#include "foundation/Beneath.hpp"
#include "model/Elements.hpp"

namespace zvcache {

inline constexpr const char16_t* internalFolderName = u"klvinternal";
inline constexpr const char16_t* infoFileBaseName = u"zorvel_cache.xml";

/// The info file of a build folder.
inline fl::filesystem::basic_path infoFileIn(const fl::filesystem::basic_path& buildFolder) {
    return buildFolder / internalFolderName / infoFileBaseName;
}

/// Also the temporary file through which one is saved, and the mark of a pack that has not succeeded.
inline bool isInfoFile(const fl::filesystem::basic_path& file) {
    return file.filename().starts_with(infoFileBaseName) &&
           file.parent_path().filename() == internalFolderName;
}

/// Writes the info file through `below`, which holds its build folder, so that neither the file nor its
/// folder is reached through a link.
void saveInfoFile(const FileAttributesHelper& infoFile, fl::filesystem::Beneath& below);

/// The folder below which `save` writes the info file of a build folder, where the cache's own writes there
/// are rooted. That rule asks the host for its folders, which this layer cannot, so the module names it as
/// it starts; until then it is the folder that holds the build folder.
using WriteRootRule = fl::ustring (*)(const fl::ustring& buildFolder);
void setInfoFileWriteRoot(WriteRootRule rule);

/// With default attributes when the folder has no info file yet.
FileAttributesHelper openInfoFile(const qx::zero::Model& model, const fl::ustring& buildFolder);

} // namespace zvcache

// Where a build folder keeps its info file: <build folder>/klvinternal/zorvel_cache.xml.
#pragma once

#include "model/Elements.hpp"

namespace zvcache {

inline constexpr const char16_t* internalFolderName = u"klvinternal";
inline constexpr const char16_t* infoFileBaseName = u"zorvel_cache.xml";

/// With default attributes when the folder has no info file yet.
FileAttributesHelper openInfoFile(const qx::zero::Model& model, const fl::ustring& buildFolder);

} // namespace zvcache

// Where a build folder keeps its info file: <build folder>/klvinternal/zorvel_cache.xml.
#pragma once

namespace zvcache {

inline constexpr const char16_t* internalFolderName = u"klvinternal";
inline constexpr const char16_t* infoFileBaseName = u"zorvel_cache.xml";

} // namespace zvcache

#pragma once

#include "model/Messages.hpp"

namespace Zorvel::cache {

using brokenLink = Message<"brokenLink", fl::ustring /*link*/>;
using cannotUnpackFile = Message<"cannotUnpackFile", fl::ustring /*file*/, fl::ustring /*package*/>;
using fileIsNoZorvelCache = Message<"fileIsNoZorvelCache", fl::ustring>;
using filesOfOneName = Message<"filesOfOneName", fl::ustring /*first*/, fl::ustring /*second*/>;
using folderIsNoZorvelCache = Message<"folderIsNoZorvelCache", fl::ustring>;
using folderOutsideSearchRoot =
    Message<"folderOutsideSearchRoot", fl::ustring /*root*/, fl::ustring /*relative*/>;
using noReadPermissions = Message<"noReadPermissions", fl::ustring>;
using noWritePermissions = Message<"noWritePermissions", fl::ustring>;
using unableToFindZorvelCacheFile = Message<"unableToFindZorvelCacheFile", fl::ustring>;
using unknownRegistryKey = Message<"unknownRegistryKey", fl::ustring>;
using unsupportedFileName = Message<"unsupportedFileName", fl::ustring>;
using zorvelCacheChangedOrCorrupted = Message<"zorvelCacheChangedOrCorrupted", fl::ustring>;
using zorvelCacheChangedOrCorruptedDetailed = Message<"zorvelCacheChangedOrCorruptedDetailed", fl::ustring,
                                                      resource_core::Outside<std::string> /*cause*/>;

} // namespace Zorvel::cache

namespace Zorvel::protectedModel {

using CannotWriteToDir =
    resource_core::MessageClass<"Zorvel:protectedModel", "CannotWriteToDir", fl::ustring>;
using CouldNotReadFile =
    resource_core::MessageClass<"Zorvel:protectedModel", "CouldNotReadFile", fl::ustring>;

} // namespace Zorvel::protectedModel

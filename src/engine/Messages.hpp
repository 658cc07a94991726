/*
 * Declares the engine's messages as types, each with its key and the types of its arguments, so
 * that the code that raises one names an alias instead of spelling out a key. An instance is built
 * with the arguments in the declared order and handed to whatever raises it. Several arguments
 * often share one type, as the model, mode and file of missingTargetFile do, so the compiler
 * cannot notice two that are swapped. The stored release and the refused model name are wrapped in
 * resource_core::Outside, unlike the engine's own texts.
 */
#pragma once

#include "common/Messages.hpp"

namespace Zorvel::cache {

using cannotWriteZorvelCache = Message<"cannotWriteZorvelCache", fl::ustring>;
using cannotWriteZorvelCacheDetailed =
    Message<"cannotWriteZorvelCacheDetailed", fl::ustring, std::string /*cause*/>;
using cannotWriteZorvelCachePermissionDenied = Message<"cannotWriteZorvelCachePermissionDenied", fl::ustring>;
using extraInformationNotFound =
    Message<"extraInformationNotFound", fl::ustring, fl::ustring /*platform*/, fl::ustring /*release*/>;
using fileRenamed = Message<"fileRenamed", fl::ustring /*actual*/, fl::ustring /*expected*/>;
using incompatibleWithCurrentRelease =
    Message<"incompatibleWithCurrentRelease", fl::ustring, resource_core::Outside<fl::ustring> /*stored*/,
            fl::ustring /*running*/>;
using invalidModelName = Message<"invalidModelName", std::string /*gateway or entry point*/,
                                 std::int64_t /*position*/, resource_core::Outside<fl::ustring>>;
using invalidRecordEntry = Message<"invalidRecordEntry", fl::ustring /*model*/, std::int64_t /*position*/>;
using linkWhereCacheWrites = Message<"linkWhereCacheWrites", fl::ustring /*link*/>;
using masterInformationNotFound = Message<"masterInformationNotFound", fl::ustring>;
using mergeCoderSharedUtilsError = Message<"mergeCoderSharedUtilsError", fl::ustring>;
using mergeSimSharedUtilsError = Message<"mergeSimSharedUtilsError", fl::ustring>;
using missingTargetFile =
    Message<"missingTargetFile", fl::ustring /*model*/, fl::ustring /*mode*/, fl::ustring /*file*/>;
using unknownTargetFile = Message<"unknownTargetFile", fl::ustring /*model*/, fl::ustring /*mode*/>;
using packageTooLargeToRead = Message<"packageTooLargeToRead", fl::ustring, std::string /*cause*/>;
using noWorkRecord = Message<"noWorkRecord", fl::ustring /*model*/, fl::ustring /*mode*/>;
using zipIsNoZorvelCache = Message<"zipIsNoZorvelCache", fl::ustring>;
using zvprjVersionMismatch = Message<"zvprjVersionMismatch", fl::ustring>;

/// The news of a pack or an unpack, which names the model and its package.
inline resource_core::BaseMsgID announcement(std::string_view key, const fl::ustring& model,
                                             const fl::ustring& package) {
    // The key is plain text chosen at run time, so no alias above vouches for it. The model fills
    // the first place of the message and the package the second.
    return {"Zorvel:cache", key, {model, package}};
}

} // namespace Zorvel::cache

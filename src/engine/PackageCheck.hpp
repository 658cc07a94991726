// Whether a package can serve a work record.
#pragma once

#include "engine/Messages.hpp"
#include "model/Elements.hpp"

namespace zvcache {

class Reader;

/// Whether the record's `pkgFile` holds the mode for the record's release, platform and target suffix.
/// The master and the extra information that it reads on the way stay in the record.
///
/// A package that merely lacks the mode gives false. One that no build would put right is an error: one
/// from an unknown release, under another model's name, or for another layout of the build folders.
bool supportsZVCacheMode(Modes mode, const ZVCacheInfoRoot& record);

/// The same, through a reader of that package that the caller has opened and goes on using.
bool supportsZVCacheMode(Modes mode, const ZVCacheInfoRoot& record, const Reader& reader);

void checkPackageRelease(const ZVCacheInfoRoot& record, const Reader& reader);

/// The complaint about a package file that is not named after the model; nothing when it is.
std::optional<Zorvel::cache::fileRenamed> findRenaming(const fl::ustring& packageFile,
                                                       const fl::ustring& model);

} // namespace zvcache

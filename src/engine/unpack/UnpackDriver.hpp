// The ways into an unpack that gateways and entry points share.
#pragma once

#include "engine/unpack/Unpacker.hpp"

namespace zvcache {

inline constexpr bool platformIndependent = true;

/// A fresh record for the running release, in place of the one that the registry held.
ZVCacheInfoRoot beginUnpack(const fl::ustring& model, Modes mode, const fl::ustring& topModel,
                            bool isPlatformIndependent = false);

/// Always leaves a fresh record, but unpacks only for the target kind "SIM" and a top model that is not
/// being protected. A failure deletes the model's records.
void unpackZVCacheSIM(const fl::ustring& topModel, const fl::ustring& model, const fl::ustring& targetKind,
                      const fl::ustring& compiler, bool verbosity);

/// Empties the registry first, and gives the record that it leaves there.
ZVCacheInfoRoot unpackRapid(const fl::ustring& model);

/// What the package lists for a record that was unpacked, and none otherwise. Paths are built from these
/// names, so one that is no plain name makes the package changed or corrupted.
std::vector<fl::ustring> subModelsToUnpack(const ZVCacheInfoRoot& record);

} // namespace zvcache

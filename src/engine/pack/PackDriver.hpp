// The ways into a pack that gateways and entry points share.
#pragma once

#include "model/Elements.hpp"
#include "services/Array.hpp"
#include "services/Switches.hpp"

/// For other libraries: whether verification artefacts are cached.
extern ZvFeature* const ZVFEAT_VRXCacheInZVXC;

namespace zvcache {

/// The record that the unpack before the build has left, or a fresh one.
ZVCacheInfoRoot beginPack(const fl::ustring& model, Modes mode, bool wasTargetBuilt);

/// Has the named preparer decide on the record, then packs the record's model into its cache folder.
void prepareAndPack(const fl::ustring& preparerKey, const ZVCacheInfoRoot& record, CachePurpose purpose);

/// Puts records of further modes back into the registry and prepares them, so that they join the pack
/// that follows. Each entry holds a mode, a serialised record and the key of a preparer, in this order.
void prepareSerializedModels(const vyArray* entries, const fl::ustring& model);

/// Packs all marked records of the model and purpose into <folder>/<model>.zvxc. Whatever the outcome, it
/// then deletes the records of that purpose, or only the one of `mode`.
void createZVCache(CachePurpose purpose, const fl::ustring& modelName, const fl::ustring& folder,
                   std::optional<Modes> mode = std::nullopt);

/// Changes the host release that the package says has written it, and nothing else.
void updateZVCacheRelease(const fl::ustring& packageFile, const fl::ustring& release);

} // namespace zvcache

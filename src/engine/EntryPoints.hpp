// What the modelling engine calls during a build, without going through the host's language.
//
// A failure deletes the model's work records. The accelerator entry points then return it, and return
// null otherwise; the others raise it. A model's name that cannot name a file ("invalidModelName") fails
// before anything is written.
#pragma once

#include "model/Elements.hpp"
#include "services/Diagnostic.hpp"
#include "services/Diagrams.hpp"

namespace zvcache {

/// The package of the model in the folder, when there is one.
std::optional<fl::ustring> isZVCacheAvailable(const fl::ustring& model, const fl::ustring& folder);

/// Both do nothing for a diagram that is built as a model-reference target.
zvsvDiagnostic unpackAccel(const ZVRootBD& diagram);
zvsvDiagnostic packAccel(const ZVRootBD& diagram, bool verbose, bool isVMTarget, bool wasUpToDate);

void unpackVarCache(const fl::ustring& model);

/// With `prepareOnly` the record waits for the model's next pack of that purpose. Nothing is packed
/// during a parallel build, whose workers would overwrite each other's edits.
void packVarCache(const fl::ustring& model, bool wasTargetBuilt, bool prepareOnly, CachePurpose purpose);

/// Restores the rapid-accelerator target and the simulation targets of its sub-models. No pack follows,
/// so it leaves no work record behind, of any model.
void unpackRapidAcceleratorUpToDateCheckOff(const fl::ustring& model);

} // namespace zvcache

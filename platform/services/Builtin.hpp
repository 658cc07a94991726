// The calling forms of built-in functions, and the host's standard errors for wrong argument counts.
#pragma once

#include "services/Array.hpp"
#include "services/Diagnostic.hpp"

/// The host provides one output slot even for an output count of 0, and owns what is put there.
using zvsvBuiltin = void(int outputCount, vyArray** outputs, int inputCount, const vyArray** inputs);

/// The form that returns the result of `zvCheckNumArgs` instead of raising it.
using zvsvCheckedBuiltin = const zvsvDiagnosticImpl*(int outputCount, vyArray** outputs, int inputCount,
                                                     vyArray** inputs);

/// Null when the counts are right; otherwise an error that lives as long as the process.
const zvsvDiagnosticImpl* zvCheckNumArgs(int outputCount, int maxOutputs, int inputCount, int minInputs,
                                         int maxInputs);

namespace matrix::detail {
[[noreturn]] void error_maxrhs();
[[noreturn]] void error_minrhs();
} // namespace matrix::detail

/// The host's side of a call: gives the outputs that were set, and raises a returned error.
vyArray::Cells zvsvCallBuiltin(zvsvBuiltin& builtin, int outputCount, vyArray::Cells inputs);
vyArray::Cells zvsvCallBuiltin(zvsvCheckedBuiltin& builtin, int outputCount, vyArray::Cells inputs);

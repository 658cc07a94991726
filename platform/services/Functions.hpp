// Functions of the host's language, called by name. Each has a default here and can be replaced.
#pragma once

#include "services/Array.hpp"
#include "services/Diagnostic.hpp"

#include <functional>
#include <optional>

/// Calls the function and returns its failure instead of raising it. With `output` one result is asked
/// for; it is left as it is when the function gives none.
zvsvDiagnostic zvsvFEVAL_NoThrow(std::string_view name, const vyArray::Cells& inputs,
                                 matrix::unique_array* output = nullptr);

namespace standin {

/// Reports failure by throwing.
using HostFunction = std::function<std::optional<vyArray>(const vyArray::Cells& inputs)>;

/// An empty function restores the default.
void replaceFunction(const std::string& name, HostFunction function);
void restoreFunctions();

/// Empty when the host has no function of that name.
HostFunction defaultFunction(std::string_view name);

} // namespace standin

// The one seam through which the library calls functions of the host's language and raises host errors.
#pragma once

#include "services/Array.hpp"
#include "services/Diagnostic.hpp"

namespace zvcache {

using HostArgumentList = vyArray::Cells;

/// Texts become character arrays and Booleans logical scalars; host arrays pass as they are.
template <class... Arguments>
HostArgumentList makeHostArguments(const Arguments&... arguments) {
    return {matrix::create(arguments)...};
}

/// Returns the host's error instead of raising it, and then leaves `result` as it is.
zvsvDiagnostic callHostFunctionForArray(std::string_view name, const HostArgumentList& arguments,
                                        matrix::unique_array& result);

/// Raises the host's error. A result that is not a character array counts as the empty text.
fl::ustring callHostFunctionForString(std::string_view name, const HostArgumentList& arguments = {});

/// For a function without a result. Raises the host's error.
void callHostFunction(std::string_view name, const HostArgumentList& arguments);

/// Does nothing for the empty diagnostic, which stands for success.
void raiseIfFailed(const zvsvDiagnostic& diagnostic);

[[noreturn]] void throwDiagnostic(const resource_core::BaseMsgID& message);

/// Raises the exception being handled again, as a host diagnostic.
[[noreturn]] void rethrowAsDiagnostic();

fl::ustring getUStringFromStringScalar(const vyArray* array);
std::vector<fl::ustring> getStringsFromStringObject(const vyArray* array);

} // namespace zvcache

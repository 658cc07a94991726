#include "common/HostCall.hpp"

#include "services/Functions.hpp"

namespace zvcache {

zvsvDiagnostic callHostFunctionForArray(std::string_view name, const HostArgumentList& arguments,
                                        matrix::unique_array& result) {
    matrix::unique_array output;
    zvsvDiagnostic failure = zvsvFEVAL_NoThrow(name, arguments, &output);
    if (!failure) {
        result = std::move(output);
    }
    return failure;
}

fl::ustring callHostFunctionForString(std::string_view name, const HostArgumentList& arguments) {
    matrix::unique_array result;
    raiseIfFailed(callHostFunctionForArray(name, arguments, result));
    return zvsvVyIsChar(result.get()) ? matrix::get_ustring(result.get()) : fl::ustring();
}

void callHostFunction(std::string_view name, const HostArgumentList& arguments) {
    raiseIfFailed(zvsvFEVAL_NoThrow(name, arguments));
}

void raiseIfFailed(const zvsvDiagnostic& diagnostic) {
    if (diagnostic) {
        zvsvThrowIExceptionFromDiagnostic(diagnostic);
    }
}

void throwDiagnostic(const resource_core::BaseMsgID& message) {
    vyErrMsgId(message);
}

void rethrowAsDiagnostic() {
    zvsvThrowIExceptionFromDiagnostic(zvsvCreateDiagnosticFromCatchClause());
}

fl::ustring getUStringFromStringScalar(const vyArray* array) {
    return matrix::get_ustring(array);
}

std::vector<fl::ustring> getStringsFromStringObject(const vyArray* array) {
    return matrix::get_ustring_array(array);
}

} // namespace zvcache

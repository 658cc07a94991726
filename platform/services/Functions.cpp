#include "services/Functions.hpp"

#include <map>

namespace {

using UnknownFunction = resource_core::MessageClass<"VARNIX:host", "UnknownFunction", std::string>;

std::map<std::string, standin::HostFunction, std::less<>> replacements;

} // namespace

zvsvDiagnostic zvsvFEVAL_NoThrow(std::string_view name, const vyArray::Cells& inputs,
                                 matrix::unique_array* output) {
    try {
        // A copy, because a function may replace itself while it runs.
        const auto replaced = replacements.find(name);
        const auto function =
            replaced != replacements.end() ? replaced->second : standin::defaultFunction(name);
        if (!function) {
            vyErrMsgId(UnknownFunction(std::string(name)));
        }
        if (auto result = function(inputs); result && output != nullptr) {
            *output = std::make_unique<vyArray>(std::move(*result));
        }
        return nullptr;
    } catch (...) {
        return zvsvCreateDiagnosticFromCatchClause();
    }
}

void standin::replaceFunction(const std::string& name, HostFunction function) {
    if (function) {
        replacements.insert_or_assign(name, std::move(function));
    } else {
        replacements.erase(name);
    }
}

void standin::restoreFunctions() {
    replacements.clear();
}

#include "services/Builtin.hpp"

#include <algorithm>

namespace {

using TooManyOutputs = resource_core::MessageClass<"VARNIX:builtin", "TooManyOutputs">;
using TooManyInputs = resource_core::MessageClass<"VARNIX:builtin", "TooManyInputs">;
using TooFewInputs = resource_core::MessageClass<"VARNIX:builtin", "TooFewInputs">;

template <class Message>
const zvsvDiagnosticImpl* lastingError() {
    static const zvsvDiagnostic error = zvsvCreateDiagnostic(Message());
    return error.get();
}

/// Owns whatever a built-in put into its slots, also when it then fails.
class OutputSlots {
public:
    explicit OutputSlots(int count) : slots_(std::max(count, 1)) {}
    OutputSlots(const OutputSlots&) = delete;
    OutputSlots& operator=(const OutputSlots&) = delete;
    ~OutputSlots() { std::for_each(slots_.begin(), slots_.end(), std::default_delete<vyArray>()); }

    vyArray** data() { return slots_.data(); }

    vyArray::Cells take() {
        vyArray::Cells outputs;
        for (vyArray* slot : slots_) {
            if (slot != nullptr) {
                outputs.push_back(std::move(*slot));
            }
        }
        return outputs;
    }

private:
    std::vector<vyArray*> slots_;
};

template <class Pointer>
std::vector<Pointer> addressesOf(vyArray::Cells& inputs) {
    std::vector<Pointer> addresses;
    for (vyArray& input : inputs) {
        addresses.push_back(&input);
    }
    return addresses;
}

} // namespace

const zvsvDiagnosticImpl* zvCheckNumArgs(int outputCount, int maxOutputs, int inputCount, int minInputs,
                                         int maxInputs) {
    if (outputCount > maxOutputs) {
        return lastingError<TooManyOutputs>();
    }
    if (inputCount > maxInputs) {
        return lastingError<TooManyInputs>();
    }
    return inputCount < minInputs ? lastingError<TooFewInputs>() : nullptr;
}

namespace matrix::detail {

void error_maxrhs() {
    vyErrMsgId(TooManyInputs());
}

void error_minrhs() {
    vyErrMsgId(TooFewInputs());
}

} // namespace matrix::detail

vyArray::Cells zvsvCallBuiltin(zvsvBuiltin& builtin, int outputCount, vyArray::Cells inputs) {
    OutputSlots outputs(outputCount);
    builtin(outputCount, outputs.data(), static_cast<int>(inputs.size()),
            addressesOf<const vyArray*>(inputs).data());
    return outputs.take();
}

vyArray::Cells zvsvCallBuiltin(zvsvCheckedBuiltin& builtin, int outputCount, vyArray::Cells inputs) {
    OutputSlots outputs(outputCount);
    const int inputCount = static_cast<int>(inputs.size());
    if (const auto* error =
            builtin(outputCount, outputs.data(), inputCount, addressesOf<vyArray*>(inputs).data())) {
        zvsvThrowIExceptionFromDiagnostic(std::make_shared<zvsvDiagnosticImpl>(*error));
    }
    return outputs.take();
}

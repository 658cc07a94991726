// What all gateways share: the count checks, and the conversion of inputs and outputs.
//
// A gateway hands `serve` a lambda. Its parameters say how many inputs there are and how each is read;
// its result says how many outputs there can be. All inputs are converted, in order, before it runs.
#pragma once

#include "engine/HostServices.hpp"
#include "services/Builtin.hpp"

#include <tuple>

namespace zvcache::gateway {

using Text = const fl::ustring&;
using Texts = const std::vector<fl::ustring>&;

struct Call {
    int outputCount;
    vyArray** outputs;
    int inputCount;
    const vyArray* const* inputs;
};

/// A flag that is false when it is left out, which only the last input can be.
struct OptionalFlag {
    bool value = false;
};

/// `input` is null only for one that may be left out.
template <class T>
T readInput(const vyArray* input) {
    if constexpr (std::is_same_v<T, fl::ustring>) {
        return getUStringFromStringScalar(input);
    } else if constexpr (std::is_same_v<T, std::vector<fl::ustring>>) {
        return getStringsFromStringObject(input);
    } else if constexpr (std::is_same_v<T, Modes>) {
        return getModeFromHostObject(input);
    } else if constexpr (std::is_same_v<T, const vyArray*>) {
        return input;
    } else {
        return T{vyIsLogicalScalarTrue(input)};
    }
}

/// A result is no output, one, one that may be left unset, or a pair. The first output is set also for an
/// output count of 0; the second only when it is asked for.
template <class Result>
inline constexpr int maxOutputs = std::is_void_v<Result> ? 0 : 1;
template <class First, class Second>
inline constexpr int maxOutputs<std::pair<First, Second>> = 2;

template <class T>
void setOutputs(const Call& call, const T& result) {
    call.outputs[0] = matrix::to_varnix(matrix::create(result));
}

template <class T>
void setOutputs(const Call& call, const std::optional<T>& result) {
    if (result) {
        setOutputs(call, *result);
    }
}

template <class First, class Second>
void setOutputs(const Call& call, const std::pair<First, Second>& result) {
    setOutputs(call, result.first);
    if (call.outputCount == 2) {
        call.outputs[1] = matrix::to_varnix(matrix::create(result.second));
    }
}

template <class Member>
struct Frame;

template <class Work, class Result, class... Parameters>
struct Frame<Result (Work::*)(Parameters...) const> {
    static const zvsvDiagnosticImpl* checkCounts(const Call& call) {
        constexpr int inputs = sizeof...(Parameters);
        constexpr int optional = (0 + ... + std::is_same_v<Parameters, OptionalFlag>);
        return zvCheckNumArgs(call.outputCount, maxOutputs<Result>, call.inputCount, inputs - optional,
                              inputs);
    }

    static void run(const Call& call, const Work& work) {
        int index = 0;
        [[maybe_unused]] const auto next = [&] {
            return index < call.inputCount ? call.inputs[index++] : nullptr;
        };
        // Braces, because they fix the order in which the inputs are read.
        const std::tuple<std::remove_cvref_t<Parameters>...> inputs{
            readInput<std::remove_cvref_t<Parameters>>(next())...};
        if constexpr (std::is_void_v<Result>) {
            std::apply(work, inputs);
        } else {
            setOutputs(call, std::apply(work, inputs));
        }
    }
};

template <class Work>
using FrameOf = Frame<decltype(&Work::operator())>;

/// Raises what the count check has found, if anything.
void raiseCountError(const zvsvDiagnosticImpl* error);

/// Raises "incorrectNumberOfOutputArguments" unless both outputs are asked for.
void requireTwoOutputs(const Call& call, const fl::ustring& name);

template <class Work>
void serve(const Call& call, const Work& work) {
    raiseCountError(FrameOf<Work>::checkCounts(call));
    FrameOf<Work>::run(call, work);
}

/// For a pair whose first half is of no use without the second.
template <class Work>
void serveBothOutputs(const Call& call, const fl::ustring& name, const Work& work) {
    raiseCountError(FrameOf<Work>::checkCounts(call));
    requireTwoOutputs(call, name);
    FrameOf<Work>::run(call, work);
}

/// The form of the `mdlref` gateways, which return the error of the count check instead of raising it.
template <class Work>
const zvsvDiagnosticImpl* serveChecked(const Call& call, const Work& work) {
    const zvsvDiagnosticImpl* error = FrameOf<Work>::checkCounts(call);
    if (error == nullptr) {
        FrameOf<Work>::run(call, work);
    }
    return error;
}

/// What the keys of the mode's preparer and unpacker begin with. Raises "notAVerificationMode" for others.
fl::ustring verificationKeyPrefix(Modes mode);

} // namespace zvcache::gateway

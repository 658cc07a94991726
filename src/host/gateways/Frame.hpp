// What all gateways share: the count checks, and the conversion of inputs and outputs.
//
// A gateway hands `serve` a lambda. Its parameters say how many inputs there are and how each is read;
// its result says how many outputs there can be. All inputs are converted, in order, before it runs, and
// one that cannot be is refused with a message that names the gateway and the input.
#pragma once

#include "engine/HostServices.hpp"
#include "services/Builtin.hpp"

#include <tuple>

namespace zvcache::gateway {

using Text = const fl::ustring&;
using Texts = const std::vector<fl::ustring>&;

/// A model's name, which its files are named after: never empty, `.` or `..`, and without `/` or NUL.
struct ModelName {
    fl::ustring text;
    operator const fl::ustring&() const { return text; } // NOLINT(google-explicit-constructor)
};
struct ModelNames {
    std::vector<fl::ustring> texts;
};
using Model = const ModelName&;
using Models = const ModelNames&;

struct Call {
    int outputCount;
    vyArray** outputs;
    int inputCount;
    const vyArray* const* inputs;
    /// The function that makes the call, which is the gateway. (`std::source_location` would say the same,
    /// but the compiler of clang-tidy lacks it.)
    const char* function = __builtin_FUNCTION();
};

/// A flag that is false when it is left out, which only the last input can be.
struct OptionalFlag {
    bool value = false;
};

/// One input of a call, for the reading and the refusal of it.
struct Input {
    std::string_view space; ///< of the gateway: "zvcache" or "mdlref"
    const char* gateway;    ///< its name in the namespace: "varx_getZVCacheModelInfo"
    int position;           ///< from 1
    const vyArray* value;   ///< null only for one that may be left out
};

// Each refuses an input that is not of its kind: a text, a list of texts (one text, or `{}`), a logical,
// a mode (a value of `zvcache.Modes` that has a literal, or the literal's name, as a property takes it),
// or a model name (or a list of them). A host array, such as the further modes of a pack, is taken as it
// is, for the work to judge each of its entries.
fl::ustring readText(const Input& input);
std::vector<fl::ustring> readTexts(const Input& input);
bool readFlag(const Input& input);
Modes readMode(const Input& input);
ModelName readModelName(const Input& input);
ModelNames readModelNames(const Input& input);

template <class T>
T readInput(const Input& input) {
    if constexpr (std::is_same_v<T, fl::ustring>) {
        return readText(input);
    } else if constexpr (std::is_same_v<T, std::vector<fl::ustring>>) {
        return readTexts(input);
    } else if constexpr (std::is_same_v<T, Modes>) {
        return readMode(input);
    } else if constexpr (std::is_same_v<T, const vyArray*>) {
        return input.value;
    } else if constexpr (std::is_same_v<T, ModelName>) {
        return readModelName(input);
    } else if constexpr (std::is_same_v<T, ModelNames>) {
        return readModelNames(input);
    } else if constexpr (std::is_same_v<T, OptionalFlag>) {
        return T{input.value != nullptr && readFlag(input)};
    } else {
        return readFlag(input);
    }
}

/// The error of an input count outside [fewest, most], which names the gateway as a script calls it
/// ("zvcache.varx_X") and has the host's own error as its cause. It lives as long as the process, as the
/// host's does.
const zvsvDiagnosticImpl* inputCountError(std::string_view space, const char* gateway, int inputCount,
                                          int fewest, int most, const zvsvDiagnosticImpl& hostError);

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
    /// An output count that is too large is the host's error as it stands.
    static const zvsvDiagnosticImpl* checkCounts(const Call& call, std::string_view space) {
        constexpr int most = sizeof...(Parameters);
        constexpr int fewest = most - (0 + ... + std::is_same_v<Parameters, OptionalFlag>);
        const zvsvDiagnosticImpl* error =
            zvCheckNumArgs(call.outputCount, maxOutputs<Result>, call.inputCount, fewest, most);
        if (error == nullptr || call.outputCount > maxOutputs<Result>) {
            return error;
        }
        return inputCountError(space, call.function, call.inputCount, fewest, most, *error);
    }

    static void run(const Call& call, const Work& work, std::string_view space) {
        int index = 0;
        [[maybe_unused]] const auto next = [&] {
            ++index;
            return Input{space, call.function, index,
                         index <= call.inputCount ? call.inputs[index - 1] : nullptr};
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
    raiseCountError(FrameOf<Work>::checkCounts(call, "zvcache"));
    FrameOf<Work>::run(call, work, "zvcache");
}

/// For a pair whose first half is of no use without the second.
template <class Work>
void serveBothOutputs(const Call& call, const fl::ustring& name, const Work& work) {
    raiseCountError(FrameOf<Work>::checkCounts(call, "zvcache"));
    requireTwoOutputs(call, name);
    FrameOf<Work>::run(call, work, "zvcache");
}

/// The form of the `mdlref` gateways, which return the error of the count check instead of raising it.
template <class Work>
const zvsvDiagnosticImpl* serveChecked(const Call& call, const Work& work) {
    const zvsvDiagnosticImpl* error = FrameOf<Work>::checkCounts(call, "mdlref");
    if (error == nullptr) {
        FrameOf<Work>::run(call, work, "mdlref");
    }
    return error;
}

/// What the keys of the mode's preparer and unpacker begin with. Raises "notAVerificationMode" for others.
fl::ustring verificationKeyPrefix(Modes mode);

} // namespace zvcache::gateway

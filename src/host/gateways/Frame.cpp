/*
 * Converts the host arrays of a gateway call into typed values and words the errors for inputs and
 * counts that do not fit. The readers test the kind of an array before they convert it, and a
 * misfit ends in a thrown diagnostic with the gateway's full name and the input's position. Model
 * names pass through the text readers first and are then tested as file names. Count errors take
 * another path: they are made once, kept in a map under a lock and handed out as plain pointers,
 * which raiseCountError turns into exceptions.
 */
#include "host/gateways/Frame.hpp"

#include "common/ZVCacheLocalUtils.hpp"
#include "engine/Messages.hpp"
#include "model/Messages.hpp"
#include "modelling/Meta.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace zvcache::gateway {
namespace {

using resource_core::Outside;
using Zorvel::cache::invalidModelName;
using Zorvel::cache::Message;
using incorrectNumberOfOutputArguments = Message<"incorrectNumberOfOutputArguments", fl::ustring,
                                                 std::int64_t /*expected*/, std::int64_t /*actual*/>;
using incorrectNumberOfInputArguments = Message<"incorrectNumberOfInputArguments", std::string /*gateway*/,
                                                std::string /*expected*/, std::int64_t /*actual*/>;
using invalidInput = Message<"invalidInput", std::string /*gateway*/, std::int64_t /*position*/,
                             std::string /*expected*/, std::string /*actual*/>;
using unknownMode =
    Message<"unknownMode", std::string /*gateway*/, std::int64_t /*position*/, Outside<fl::ustring>>;
using notAVerificationMode = Message<"notAVerificationMode", fl::ustring>;

// For example, "zvcache" and "varx_isZVCacheAvailable" give "zvcache.varx_isZVCacheAvailable".
std::string nameOf(std::string_view space, const char* gateway) {
    return std::string(space).append(".").append(gateway);
}

std::string nameOf(const Input& input) {
    return nameOf(input.space, input.gateway);
}

// Never returns, so the readers go on after a call to it as if their test had passed.
[[noreturn]] void refuse(const Input& input, const char* expected) {
    throwDiagnostic(invalidInput(nameOf(input), input.position, expected, matrix::describe(input.value)));
}

/// `model` is the input, or one of the list that it is.
void requireModelName(const Input& input, const fl::ustring& model) {
    // For a list, the position is that of the whole list; the name in the message tells which
    // entry was refused.
    if (!canNameAFile(model)) {
        throwDiagnostic(invalidModelName(nameOf(input), input.position, model));
    }
}

} // namespace

fl::ustring readText(const Input& input) {
    if (!vyIsText(input.value)) {
        refuse(input, "a text");
    }
    return getUStringFromStringScalar(input.value);
}

std::vector<fl::ustring> readTexts(const Input& input) {
    const vyArray::Cells* cells = input.value->as<vyArray::Cells>();
    // The test for emptiness comes first, so an empty array of another type also counts as an
    // empty list. A cell array qualifies only if each of its cells is a text.
    const bool isList =
        vyIsEmpty(input.value) || vyIsText(input.value) || input.value->as<vyArray::Strings>() != nullptr ||
        (cells != nullptr &&
         std::all_of(cells->begin(), cells->end(), [](const vyArray& cell) { return vyIsText(&cell); }));
    if (!isList) {
        refuse(input, "a list of texts");
    }
    return getStringsFromStringObject(input.value);
}

bool readFlag(const Input& input) {
    if (input.value->as<bool>() == nullptr) {
        refuse(input, "a logical, true or false");
    }
    return vyIsLogicalScalarTrue(input.value);
}

Modes readMode(const Input& input) {
    fl::ustring name;
    if (vyIsText(input.value)) {
        name = getUStringFromStringScalar(input.value);
        // The name must match a literal exactly. Without a match the loop ends with `name` set,
        // and the throw at the end reports it.
        for (const auto& literal : metaEnumOf(Modes())->getLiterals()) {
            if (literal->getName() == name) {
                return Modes{literal->getValue()};
            }
        }
    } else if (vyIsClass(input.value, "zvcache.Modes")) {
        const Modes mode = getModeFromHostObject(input.value);
        // The host object can hold a number that no literal has, so the value is looked up before
        // it is let through.
        if (metaEnumOf(mode)->findLiteral(static_cast<std::int32_t>(mode))) {
            return mode;
        }
        name = describeMode(mode);
    } else {
        refuse(input, "a value of zvcache.Modes, or the name of one");
    }
    throwDiagnostic(unknownMode(nameOf(input), input.position, name));
}

ModelName readModelName(const Input& input) {
    ModelName model{readText(input)};
    requireModelName(input, model.text);
    return model;
}

ModelNames readModelNames(const Input& input) {
    ModelNames models{readTexts(input)};
    for (const fl::ustring& model : models.texts) {
        requireModelName(input, model);
    }
    return models;
}

const zvsvDiagnosticImpl* inputCountError(std::string_view space, const char* gateway, int inputCount,
                                          int fewest, int most, const zvsvDiagnosticImpl& hostError) {
    const std::string name = nameOf(space, gateway);
    // Counts of 2 and 2 read "2", 0 and 1 read "0 or 1", and 1 and 3 read "1 to 3".
    std::string expected = std::to_string(fewest);
    if (most != fewest) {
        expected.append(most == fewest + 1 ? " or " : " to ").append(std::to_string(most));
    }
    // One for each gateway and count that has been called wrongly, which a script can make only so many of.
    static std::mutex guard;
    static std::map<std::pair<std::string, int>, zvsvDiagnostic> made;
    const std::lock_guard lock(guard);
    // A new key starts with a null pointer, which makes the error below be created on the first
    // such call. Entries are not erased, so the returned pointer stays valid.
    zvsvDiagnostic& error = made[{name, inputCount}];
    if (!error) {
        error = zvsvCreateDiagnostic(incorrectNumberOfInputArguments(name, expected, inputCount));
        // The cause is a copy, so the kept error does not depend on the lifetime of `hostError`.
        zvsvAddCauseToDiagnosticItem(*error, std::make_shared<zvsvDiagnosticImpl>(hostError));
    }
    return error.get();
}

// Null means that the counts were right. The exception gets its own copy, because the error passed
// in may be the one kept in the map.
void raiseCountError(const zvsvDiagnosticImpl* error) {
    if (error != nullptr) {
        zvsvThrowIExceptionFromDiagnostic(std::make_shared<zvsvDiagnosticImpl>(*error));
    }
}

void requireTwoOutputs(const Call& call, const fl::ustring& name) {
    if (call.outputCount != 2) {
        throwDiagnostic(incorrectNumberOfOutputArguments(name, 2, call.outputCount));
    }
}

// The caller appends "Preparer" or "Unpacker": VRX_PP leads to "VRXPropertyProvingPreparer" when
// packing.
fl::ustring verificationKeyPrefix(Modes mode) {
    switch (mode) {
    case Modes::VRX_PP:
        return u"VRXPropertyProving";
    case Modes::VRX_DED:
        return u"VRXDesignErrorDetection";
    case Modes::VRX_TG:
        return u"VRXTestGeneration";
    default:
        throwDiagnostic(notAVerificationMode(describeMode(mode)));
    }
}

} // namespace zvcache::gateway

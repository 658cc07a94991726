#include "host/gateways/Frame.hpp"

#include "model/Messages.hpp"

namespace zvcache::gateway {
namespace {

using Zorvel::cache::Message;
using incorrectNumberOfOutputArguments = Message<"incorrectNumberOfOutputArguments", fl::ustring,
                                                 std::int64_t /*expected*/, std::int64_t /*actual*/>;
using notAVerificationMode = Message<"notAVerificationMode", fl::ustring>;

} // namespace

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

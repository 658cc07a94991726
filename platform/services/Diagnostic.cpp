#include "services/Diagnostic.hpp"

namespace {

using foundation::core::except::IException;
using UnexpectedFailure = resource_core::MessageClass<"VARNIX:host", "UnexpectedFailure", std::string>;

struct RaisedDiagnostic final : IException {
    explicit RaisedDiagnostic(const zvsvDiagnostic& raised)
        : IException(raised->id, raised->text, raised->arguments), diagnostic(raised) {}

    zvsvDiagnostic diagnostic;
};

zvsvDiagnostic diagnosticOf(const IException& failure) {
    return std::make_shared<zvsvDiagnosticImpl>(
        zvsvDiagnosticImpl{failure.id(), failure.what(), failure.arguments(), nullptr});
}

} // namespace

zvsvDiagnostic zvsvCreateDiagnostic(const resource_core::BaseMsgID& message) {
    return diagnosticOf(IException(message));
}

zvsvDiagnostic zvsvCreateDiagnosticFromCatchClause() {
    try {
        throw;
    } catch (const RaisedDiagnostic& failure) {
        return failure.diagnostic;
    } catch (const IException& failure) {
        return diagnosticOf(failure);
    } catch (const std::exception& failure) {
        return zvsvCreateDiagnostic(UnexpectedFailure(failure.what()));
    } catch (...) {
        return zvsvCreateDiagnostic(UnexpectedFailure("An unknown failure occurred."));
    }
}

void zvsvAddCauseToDiagnosticItem(zvsvDiagnosticImpl& item, zvsvDiagnostic cause) {
    item.cause = std::move(cause);
}

void zvsvThrowIExceptionFromDiagnostic(const zvsvDiagnostic& diagnostic) {
    throw RaisedDiagnostic(diagnostic);
}

fl::ustring zvsvGetMessageFromMessageIDAsUString(const resource_core::BaseMsgID& message) {
    return fl::i18n::to_ustring(message.text());
}

void vyErrMsgId(const resource_core::BaseMsgID& message) {
    zvsvThrowIExceptionFromDiagnostic(zvsvCreateDiagnostic(message));
}

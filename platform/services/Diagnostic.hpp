// Host diagnostics: a failure as a value, which can be returned, given a cause and raised later.
#pragma once

#include "foundation/Message.hpp"

#include <memory>

struct zvsvDiagnosticImpl;

/// Null stands for success.
using zvsvDiagnostic = std::shared_ptr<zvsvDiagnosticImpl>;

struct zvsvDiagnosticImpl {
    std::string id;
    std::string text;
    std::vector<resource_core::Argument> arguments;
    zvsvDiagnostic cause;
};

zvsvDiagnostic zvsvCreateDiagnostic(const resource_core::BaseMsgID& message);

/// The diagnostic of the exception being handled. One without a message id is given a general one.
zvsvDiagnostic zvsvCreateDiagnosticFromCatchClause();

void zvsvAddCauseToDiagnosticItem(zvsvDiagnosticImpl& item, zvsvDiagnostic cause);

[[noreturn]] void zvsvThrowIExceptionFromDiagnostic(const zvsvDiagnostic& diagnostic);

fl::ustring zvsvGetMessageFromMessageIDAsUString(const resource_core::BaseMsgID& message);

/// Raises the host error of a message.
[[noreturn]] void vyErrMsgId(const resource_core::BaseMsgID& message);

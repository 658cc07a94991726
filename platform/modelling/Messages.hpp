#pragma once

#include "foundation/Message.hpp"

namespace qx0::messages {

template <resource_core::Literal Key, class... Arguments>
using Message = resource_core::MessageClass<"qx0:messages", Key, Arguments...>;

/// What a document says, which may come from a package.
using OutsideText = resource_core::Outside<fl::ustring>;

using CannotAddIncompatibleTypes = Message<"CannotAddIncompatibleTypes", std::string, fl::ustring>;
using CannotCastIncompatibleTypes = Message<"CannotCastIncompatibleTypes", std::string>;
using CannotCreateWithoutModel = Message<"CannotCreateWithoutModel">;
using CannotModifyProxy = Message<"CannotModifyProxy">;
using DuplicateIdentifier = Message<"DuplicateIdentifier", std::string>;
using IncompatibleModel = Message<"IncompatibleModel", fl::ustring>;
using InvalidDocument = Message<"InvalidDocument", resource_core::Outside<std::string>>;
using InvalidHandle = Message<"InvalidHandle">;
using InvalidValue = Message<"InvalidValue">;
using ModelIsFrozen = Message<"ModelIsFrozen">;
using TransactionOutOfOrder = Message<"TransactionOutOfOrder">;
using UniquenessConstraint = Message<"UniquenessConstraint">;
using UnknownLiteral = Message<"UnknownLiteral", std::string, OutsideText>;
using UnknownMember = Message<"UnknownMember", std::string, OutsideText>;
using UnknownType = Message<"UnknownType", OutsideText>;
using UnwritableText = Message<"UnwritableText", std::string>;
using WrongArgumentCount = Message<"WrongArgumentCount", std::int64_t, std::int64_t>;

} // namespace qx0::messages

namespace qx::zero {

template <class Message>
[[noreturn]] void reportException(const Message& message) {
    foundation::core::except::raise(message);
}

} // namespace qx::zero

#pragma once

#include <stdexcept>

namespace opc {

/// Every failure of the container. Its text is a clause that callers put into messages of their own.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace model {

class PackagePermissionDenied final : public Exception {
public:
    using Exception::Exception;
};

/// A package that its readers would refuse, which is therefore not written.
class UnreadablePackage final : public Exception {
public:
    using Exception::Exception;
};

} // namespace model
} // namespace opc

#pragma once

#include "foundation/Text.hpp"

namespace opc::util {

/// A fresh path for a temporary file, in a folder that only its owner can enter. Both go with the guard.
class TempfileGuard {
public:
    TempfileGuard();
    TempfileGuard(const TempfileGuard&) = delete;
    TempfileGuard& operator=(const TempfileGuard&) = delete;
    ~TempfileGuard();

    fl::ustring getFileName() const;

private:
    std::string folder_;
};

} // namespace opc::util

#pragma once

#include "foundation/Logger.hpp"

namespace zvcache {

using Logger = foundation::log::basic_diagnostic_logger<char>;

/// Every record of this library is written at the same severity.
inline constexpr int logSeverity = 8;

} // namespace zvcache

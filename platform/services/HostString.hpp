#pragma once

#include "foundation/Text.hpp"

/// The string type of the host's services. Here it is plain UTF-16 text, so converting costs nothing.
using zvsvString = fl::ustring;

/// Negative, zero or positive, by code units.
inline int zvsvStrcmp(const zvsvString& left, const zvsvString& right) {
    return left.compare(right);
}

// The host classes of the modelling framework itself: models, elements, meta classes and collections.
#pragma once

namespace qx::zero::mi {

inline constexpr const char* setClass = "qx.zero.Set";
inline constexpr const char* mapClass = "qx.zero.Map";
inline constexpr const char* primitiveSetClass = "qx.zero.PrimitiveSet";

/// Makes the packages "qx.zero" and "qx.zero.meta" known to the class system, once.
void registerFrameworkPackages();

} // namespace qx::zero::mi

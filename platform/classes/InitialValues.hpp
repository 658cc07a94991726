// The optional inputs with which a script creates an element: initial values and an identifier.
#pragma once

#include "modelling/Builder.hpp"
#include "services/Array.hpp"

namespace qx::zero::mi::detail {

/// Stricter than the marshalers: what they would read as 0 or as the empty handle is an error.
Value toValue(const vyArray& array, const meta::Type& type);

/// A builder of `type`, filled from one element of a struct array whose fields are named after
/// properties. A set takes a list of texts, a child a struct, and a map a list of structs. An unknown
/// field or a value of the wrong type is an error.
ModelElement::Builder::Pointer createBuilderFromStruct(const vyArray& array, std::size_t index,
                                                       const Model& model, const meta::Class& type);

/// The same from the first element; a struct array without elements gives the defaults.
ModelElement::Builder::Pointer createBuilderFromStructFirst(const vyArray& array, const Model& model,
                                                            const meta::Class& type);

/// Nothing for a value that is not the text of an identifier.
std::optional<Uuid> extractUuid(const vyArray& array);

} // namespace qx::zero::mi::detail

// Parts that hold one model element as XML.
#pragma once

#include "foundation/Message.hpp"
#include "modelling/Handle.hpp"
#include "opc/Package.hpp"

namespace zvcache {

/// The first element of the document, under a fresh identifier; empty when it holds none.
qx::zero::ModelElement deserializeElementFromPart(const qx::zero::Model& model, const opc::model::Part& part);

/// Empty when the part cannot be read or parsed, or holds no element of that class.
template <class X>
X readElementFromPart(const qx::zero::Model& model, const opc::model::Part& part) {
    try {
        return elementCast<X>(deserializeElementFromPart(model, part));
    } catch (const foundation::core::except::IException&) {
        return {};
    } catch (const opc::Exception&) {
        return {};
    }
}

void writeElementToPart(const qx::zero::ModelElement& element, const opc::model::Part& part);

} // namespace zvcache

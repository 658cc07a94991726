// Parts that hold one model element as XML.
#pragma once

#include "foundation/Message.hpp"
#include "modelling/Handle.hpp"
#include "opc/Package.hpp"

namespace zvcache {

/// What a part holds, which decides what its texts are charged to (opc/Budget.hpp): a row for each of some
/// of the package's files, whose entries pay for them, or the model's information, which is held whole.
enum class Rows : bool { none, perFile };

/// The first element of the document, under a fresh identifier; empty when it holds none.
qx::zero::ModelElement deserializeElementFromPart(const qx::zero::Model& model, const opc::model::Part& part,
                                                  Rows rows);

/// Empty when the part cannot be read or parsed, or holds no element of that class.
template <class X>
X readElementFromPart(const qx::zero::Model& model, const opc::model::Part& part, Rows rows) {
    try {
        return elementCast<X>(deserializeElementFromPart(model, part, rows));
    } catch (const foundation::core::except::IException&) {
        return {};
    } catch (const opc::Exception&) {
        return {};
    }
}

void writeElementToPart(const qx::zero::ModelElement& element, const opc::model::Part& part, Rows rows);

} // namespace zvcache

/*
 * Keeps a running sum for each kind of cost and compares it with an allowance computed from a
 * package's extent. With a known extent, `charge` throws as soon as a sum passes its allowance;
 * without one it only counts, and `requireWithin` compares afterwards.
 */
#include "opc/Budget.hpp"

#include <limits>
#include <string>
#include <utility>

namespace opc {
namespace {

constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

constexpr std::size_t indexOf(Budget::Kind kind) {
    return static_cast<std::size_t>(kind);
}

// The table is looked up by kind.
static_assert([] {
    for (std::size_t i = 0; i < Budget::allowances.size(); ++i) {
        if (indexOf(Budget::allowances[i].kind) != i) {
            return false;
        }
    }
    return true;
}());

const Budget::Table* current = &Budget::allowances;

} // namespace

const Budget::Table& Budget::table() {
    return *current;
}

// Only the pointer is kept, so `table` has to outlive the override, and nested overrides have to
// end in reverse order.
Budget::Override::Override(const Table& table) : replaced_(std::exchange(current, &table)) {}

Budget::Override::~Override() {
    current = replaced_;
}

Budget::Budget(const Extent& extent) {
    for (const Allowance& allowance : table()) {
        allowed_[indexOf(allowance.kind)] = allowance.of(extent);
    }
}

Budget::Budget() {
    // No sum can exceed this value, so `charge` never throws for such a budget.
    allowed_.fill(unlimited);
}

void Budget::charge(Kind kind, std::uint64_t amount) {
    std::uint64_t& spent = spent_[indexOf(kind)];
    const std::uint64_t allowed = allowed_[indexOf(kind)];
    // Stops at the maximum instead of wrapping round to a small sum: with 5 left below it, a
    // charge of 10 gives the maximum.
    spent = amount > unlimited - spent ? unlimited : spent + amount;
    if (spent > allowed) {
        throw TooCostly(table()[indexOf(kind)], spent, allowed);
    }
}

void Budget::charge(const foundation::xml::Cost& cost) {
    charge(Kind::xml, cost.bytes);
    charge(Kind::markup, cost.markup);
    charge(Kind::text, cost.text);
    charge(Kind::elements, cost.objects);
}

void WholePart::charge(const foundation::xml::Cost& cost) {
    // The text goes to `wholeText` alone, hence the zero below: 300 bytes of text add 300 there
    // and nothing to `text`.
    budget_.charge(Budget::Kind::wholeText, cost.text);
    budget_.charge({.bytes = cost.bytes, .text = 0, .markup = cost.markup, .objects = cost.objects});
}

// A sum equal to the allowance passes: for 2 entries, 16 + 2 = 18 relationships are accepted and
// 19 are not.
void Budget::requireWithin(const Extent& extent) const {
    for (const Allowance& allowance : table()) {
        if (const std::uint64_t spent = spent_[indexOf(allowance.kind)]; spent > allowance.of(extent)) {
            throw TooCostly(allowance, spent, allowance.of(extent));
        }
    }
}

TooCostly::TooCostly(const Budget::Allowance& allowance, std::uint64_t spent, std::uint64_t allowed)
    : Exception("it holds more " + std::string(allowance.what) + " than its entries allow (" +
                std::to_string(allowed) + ")"),
      allowance_(allowance), spent_(spent), allowed_(allowed) {}

} // namespace opc

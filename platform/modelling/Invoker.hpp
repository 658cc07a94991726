// Calls a class's operations with values whose types are known only at run time.
#pragma once

#include "modelling/Element.hpp"
#include "modelling/Messages.hpp"

namespace qx::zero::meta {

/// Calls `function` with `values` read as `Arguments`. A function without a result gives the empty value.
template <class... Arguments, class Function>
Value callWithValues(const Function& function, std::span<const Value> values) {
    if (values.size() != sizeof...(Arguments)) {
        reportException(qx0::messages::WrongArgumentCount(sizeof...(Arguments),
                                                          static_cast<std::int64_t>(values.size())));
    }
    return [&]<std::size_t... Index>(std::index_sequence<Index...>) {
        if constexpr (std::is_void_v<std::invoke_result_t<Function, Arguments...>>) {
            function(values[Index].template as<std::remove_cvref_t<Arguments>>()...);
            return Value();
        } else {
            return Value::of(function(values[Index].template as<std::remove_cvref_t<Arguments>>()...));
        }
    }
    (std::index_sequence_for<Arguments...>());
}

class AbstractInvoker {
public:
    virtual ~AbstractInvoker() = default;

    /// The element must be of the operation's class.
    virtual Value invoke(ModelElement::Impl& element, std::span<const Value> arguments) const = 0;
};

template <class Member, class Impl, class... Arguments>
class MemberInvoker final : public AbstractInvoker {
public:
    explicit MemberInvoker(Member member) : member_(member) {}

    Value invoke(ModelElement::Impl& element, std::span<const Value> arguments) const override {
        const auto call = [&](Arguments... values) {
            return std::invoke(member_, dynamic_cast<Impl&>(element), values...);
        };
        return callWithValues<Arguments...>(call, arguments);
    }

private:
    Member member_;
};

template <class Result, class Impl, class... Arguments>
using Invoker = MemberInvoker<Result (Impl::*)(Arguments...), Impl, Arguments...>;

template <class Result, class Impl, class... Arguments>
using ConstInvoker = MemberInvoker<Result (Impl::*)(Arguments...) const, const Impl, Arguments...>;

template <class Result, class Impl, class... Arguments>
std::unique_ptr<AbstractInvoker> makeInvoker(Result (Impl::*member)(Arguments...)) {
    return std::make_unique<Invoker<Result, Impl, Arguments...>>(member);
}

template <class Result, class Impl, class... Arguments>
std::unique_ptr<AbstractInvoker> makeInvoker(Result (Impl::*member)(Arguments...) const) {
    return std::make_unique<ConstInvoker<Result, Impl, Arguments...>>(member);
}

template <class Result, class... Arguments>
Value invokeStatic(Result (*function)(Arguments...), std::span<const Value> arguments) {
    return callWithValues<Arguments...>(function, arguments);
}

} // namespace qx::zero::meta

#pragma once

#include <functional>
#include <utility>

namespace zvcache {

/// Runs its action once, when the scope is left in any way. A failure of the action is dropped, so that
/// it can never replace the one that is leaving the scope.
class ScopeGuard {
public:
    explicit ScopeGuard(std::function<void()> action) : action_(std::move(action)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() { runScopeGuard(*this); }

    friend void runScopeGuard(ScopeGuard& guard) noexcept {
        try {
            if (const auto action = std::exchange(guard.action_, nullptr)) {
                action();
            }
        } catch (...) {
        }
    }

private:
    std::function<void()> action_;
};

} // namespace zvcache

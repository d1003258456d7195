#pragma once
// Runs a cleanup when the scope ends, however it ends (return, error, Esc),
// unless release() was called first.

#include <utility>

namespace core {

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() {
        if (armed_) f_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    void release() { armed_ = false; }  // the cleanup will not run

private:
    F f_;
    bool armed_ = true;
};

}  // namespace core

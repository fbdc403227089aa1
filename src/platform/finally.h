#pragma once
// Runs a function when a scope ends, however it ends: the closing steps of an action that
// must also follow an error. An error of the function itself is dropped, so that the error
// that ended the scope is the one reported.
#include <utility>

namespace moxe::platform {

template <class F> class Finally {
public:
    explicit Finally(F f) : f_(std::move(f)) {}
    ~Finally() {
        try {
            f_();
        } catch (...) {
        }
    }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

private:
    F f_;
};

} // namespace moxe::platform

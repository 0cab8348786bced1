// A bound method: an object and one of its member functions, or nothing.
#pragma once
#include <utility>

namespace kv {

template <class Signature>
class Delegate;

// Two plain pointers, so copying is cheap and binding allocates nothing. The object is not owned
// and must outlive the calls made through the delegate.
template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    Delegate() = default;

    // Delegate<void(int)>::Bind<&T::OnValue>(object)
    template <auto Method, class T>
    static Delegate Bind(T* object) noexcept {
        Delegate d;
        d.object_ = object;
        // Method is a template argument, so the lambda captures nothing and converts to a plain
        // function pointer; it also remembers T for the cast back from void*.
        d.call_ = [](void* o, Args... args) -> R { return (static_cast<T*>(o)->*Method)(std::forward<Args>(args)...); };
        return d;
    }

    void Clear() noexcept {
        object_ = nullptr;
        call_ = nullptr;
    }
    explicit operator bool() const noexcept { return call_ != nullptr; }
    // Needs a bound delegate: call_ is null after default construction or Clear, so test operator
    // bool first.
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

}  // namespace kv

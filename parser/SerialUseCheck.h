#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// For a class whose owner promises to serialise every call (one lock held around them all):
// in builds with assertions on, a call that starts while another is running asserts. Without
// assertions it is empty and costs nothing. It catches overlap, not every missing lock: the
// thread-sanitizer build of the owner's tests covers the rest.
class SerialUseCheck final
{
public:
    class Scope final
    {
    public:
        explicit Scope (SerialUseCheck& checkToUse) noexcept : check (checkToUse) { check.enter(); }
        ~Scope() { check.leave(); }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        SerialUseCheck& check;
    };

private:
#if JUCE_DEBUG
    void enter() noexcept
    {
        [[maybe_unused]] const bool overlapping = busy.exchange (true, std::memory_order_acquire);
        jassert (! overlapping);  // the owner's lock is not held around this call
    }
    void leave() noexcept { busy.store (false, std::memory_order_release); }

    std::atomic<bool> busy { false };
#else
    void enter() noexcept
    {}
    void leave() noexcept {}
#endif
};

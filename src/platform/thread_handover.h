#pragma once
// Hand-overs between threads that go through Qt's event queue or Qt's thread objects, declared
// to the thread sanitizer. Qt is not built with it: its futex waits are invisible, so what one
// thread did before posting a call looks unordered with what the call does on the other thread.
// `HandOver(token)` before posting (or before a thread ends) and `TakeOver(token)` where the
// other side goes on declare that ordering; any address both sides agree on is a token. Nothing
// at all in other builds.

#if defined(__SANITIZE_THREAD__)
#define RESBOK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RESBOK_TSAN 1
#endif
#endif

#include <type_traits>
#include <utility>

#ifdef RESBOK_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace resbok::platform {

#ifdef RESBOK_TSAN
inline void HandOver(const void* token) { __tsan_release(const_cast<void*>(token)); }
inline void TakeOver(const void* token) { __tsan_acquire(const_cast<void*>(token)); }
#else
inline void HandOver(const void*) {}
inline void TakeOver(const void*) {}
#endif

// A function object posted to another thread through `QMetaObject::invokeMethod`, queued or
// blocking: `invokeMethod(context, PostedCall(fn), Qt::QueuedConnection)`. Qt's header code builds
// the queued call around a move of the function object, so the hand-over is declared by that move,
// on the call's own address, once nothing of ours writes to the call any more (declared before
// invokeMethod, the call built after it would look unordered with its run). The thread that runs
// the call, or destroys it unrun, takes it over first; a blocking caller, in which Qt destroys the
// call once it has run, takes over what the run did.
template <typename Fn>
class PostedCall {
public:
    explicit PostedCall(Fn fn) : fn_(std::move(fn)) {}
    PostedCall(PostedCall&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>) : fn_(std::move(other.fn_))
    {
        HandOver(this);
    }
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;
    ~PostedCall() { TakeOver(this); }

    void operator()()
    {
        TakeOver(this);
        fn_();
        HandOver(this);
    }

private:
    Fn fn_;
};

} // namespace resbok::platform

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

} // namespace resbok::platform

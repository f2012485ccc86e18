#pragma once
// Whether this test program is built with AddressSanitizer or ThreadSanitizer
// (scripts/sanitize.sh). Their allocators end the process when memory runs out instead of
// throwing std::bad_alloc, so a case that exhausts memory on purpose is left out there.

namespace resbok::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

} // namespace resbok::test

#pragma once

// QV_ADDRESS_SANITIZER is defined in a build under AddressSanitizer,
// whichever compiler made it: GCC says so with __SANITIZE_ADDRESS__, clang
// only through __has_feature. Code that must know (leaks Qt keeps on
// purpose, memory figures the sanitizer's quarantine distorts) asks this.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif

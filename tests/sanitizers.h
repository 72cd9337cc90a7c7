// Which sanitizers the code is built with, alike for both compilers: GCC names them by macro, clang
// answers __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TIDEWAKE_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIDEWAKE_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef TIDEWAKE_ADDRESS_SANITIZED
#define TIDEWAKE_ADDRESS_SANITIZED 0
#endif

#if defined(__SANITIZE_THREAD__)
#define TIDEWAKE_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TIDEWAKE_THREAD_SANITIZED 1
#endif
#endif
#ifndef TIDEWAKE_THREAD_SANITIZED
#define TIDEWAKE_THREAD_SANITIZED 0
#endif

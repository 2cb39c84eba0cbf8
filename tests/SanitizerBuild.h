#pragma once

// VORLIN_SANITIZER_ALLOCATOR: AddressSanitizer or ThreadSanitizer owns the
// allocator, so allocation counting goes through its hooks instead of a
// replaced operator new or malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORLIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VORLIN_SANITIZER_ALLOCATOR 1
 #endif
#endif

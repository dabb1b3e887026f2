// Huge-page mappings over POSIX mmap and madvise, and the AddressSanitizer markings.
#include "fileformats/pageMemory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

void* mapHugePages(size_t bytes) {
    // Mapped one huge page larger, then cut down to the aligned part: the kernel only uses
    // huge pages for ranges that are aligned to them.
    const size_t mapped = bytes + hugePageBytes;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + hugePageBytes - 1) & ~uintptr_t(hugePageBytes - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const size_t after = start + mapped - (aligned + bytes); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), after);
    void* base = reinterpret_cast<void*>(aligned);
    // A kernel without transparent huge pages refuses the advice; the memory works all the same.
    ::madvise(base, bytes, MADV_HUGEPAGE);
    return base;
}

void unmapHugePages(void* base, size_t bytes) {
    unpoisonBytes(base, bytes);
    ::munmap(base, bytes);
}

void discardPages(void* base, size_t bytes) {
    ::madvise(base, bytes, MADV_DONTNEED);
}

#if defined(__SANITIZE_ADDRESS__)
void poisonBytes(const void* base, size_t bytes) {
    ASAN_POISON_MEMORY_REGION(base, bytes);
}
void unpoisonBytes(const void* base, size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(base, bytes);
}
#else
void poisonBytes(const void*, size_t) {}
void unpoisonBytes(const void*, size_t) {}
#endif

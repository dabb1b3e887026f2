// Anonymous memory in whole huge pages, for large buffers that should not fault page by page.
#pragma once

#include <cstddef>

/// The size of a transparent huge page on x86-64 and arm64 with 4 KiB pages.
constexpr size_t hugePageBytes = size_t(2) << 20;

/// `bytes` (a multiple of `hugePageBytes`) of zeroed memory starting at a huge-page boundary,
/// with the kernel asked to back it with transparent huge pages. Where it can, the first
/// write to a huge page then costs one page fault instead of 512; where it cannot, the
/// memory is ordinary. Throws std::bad_alloc when the memory cannot be mapped.
void* mapHugePages(size_t bytes);
/// Unmaps memory from `mapHugePages`.
void unmapHugePages(void* base, size_t bytes);
/// Hands the pages of a range inside such memory back to the system; they read as zero
/// afterwards.
void discardPages(void* base, size_t bytes);

#if defined(__SANITIZE_ADDRESS__)
constexpr bool bytePoisoning = true;
#else
/// Whether `poisonBytes` does anything in this build.
constexpr bool bytePoisoning = false;
#endif

/// Marks bytes as not to be touched, so that AddressSanitizer reports any access; does
/// nothing in builds without it. Memory that the allocator does not know about (mapped
/// memory) is open to every access unless marked.
void poisonBytes(const void* base, size_t bytes);
/// Lets the bytes be touched again.
void unpoisonBytes(const void* base, size_t bytes);

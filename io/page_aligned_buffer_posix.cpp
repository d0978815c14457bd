#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "io/page_aligned_buffer.h"

namespace fd {

namespace {

// A huge page of the memory manager (x86-64, and 64-bit ARM with 4 KiB pages).
constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(2) << 20;

// size bytes of anonymous memory that start at a huge page's boundary, the
// memory manager asked to back them with huge pages (where transparent huge
// pages are on, always or on request): the whole huge pages among them are
// then each one fault, one page to clear and one mapping, instead of 512.
// MAP_FAILED when the reservation of a huge page more cannot be had.
void* map_from_huge_page(std::size_t size) {
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t length = (size + page - 1) / page * page;
    const std::uintptr_t reserved = length + HUGE_PAGE;
    void* p = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return p;
    // the reservation's ends beyond the aligned start and its length go back
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (aligned > start) munmap(p, aligned - start);
    munmap(reinterpret_cast<void*>(aligned + length), start + reserved - aligned - length);
    void* const memory = reinterpret_cast<void*>(aligned);
    // without huge pages (or the request for them) it is small pages as ever
    madvise(memory, length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // mapped in at once, as MAP_POPULATE does (where the system cannot, the
    // pages come on first use)
    madvise(memory, length, MADV_POPULATE_WRITE);
#endif
    return memory;
}

void* map_pages(std::size_t size) {
    return mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
}

}  // namespace

// Anonymous pages come zero-filled; they are all written by the reads they
// are taken for, so they are mapped in at once rather than one fault a page.
PageAlignedBuffer::PageAlignedBuffer(std::size_t size) : size_(size) {
    void* p = size >= HUGE_PAGE ? map_from_huge_page(size) : MAP_FAILED;
    // small pages as ever where the room for the alignment is not there (a
    // limit on the address space close to what the program takes)
    if (p == MAP_FAILED) p = map_pages(size);
    if (p == MAP_FAILED)
        error_ = errno;
    else
        data_ = static_cast<unsigned char*>(p);
}

void PageAlignedBuffer::release() {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = nullptr;
}

}  // namespace fd

#include <sys/mman.h>

#include <cerrno>

#include "io/page_aligned_buffer.h"

namespace fd {

// Anonymous pages come zero-filled; they are all written by the reads they
// are taken for, so they are mapped in at once rather than one fault a page.
PageAlignedBuffer::PageAlignedBuffer(std::size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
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

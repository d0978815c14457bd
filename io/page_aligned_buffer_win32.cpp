#include <windows.h>


#include "io/page_aligned_buffer.h"

namespace fd {

// Committed pages come zero-filled.  VirtualAlloc says why it failed in
// GetLastError, not in errno: error() stays 0.
PageAlignedBuffer::PageAlignedBuffer(std::size_t size) : size_(size) {
    data_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
}

void PageAlignedBuffer::release() {
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = nullptr;
}

}  // namespace fd

// Page-aligned, zero-filled memory for unbuffered transfers: a device read
// around its cache (O_DIRECT, FILE_FLAG_NO_BUFFERING) wants the memory it
// reads into aligned to its sectors, and a page is aligned to any of them.
// Taken from the virtual memory manager (mmap, VirtualAlloc) and given back
// when the buffer goes; on Linux mapped in at once, and memory of 2 MiB or
// more from a huge page's boundary, in huge pages where the system gives
// them.  One implementation per platform
// (page_aligned_buffer_posix.cpp, page_aligned_buffer_win32.cpp).
#ifndef FDRECOVER_IO_PAGE_ALIGNED_BUFFER_H
#define FDRECOVER_IO_PAGE_ALIGNED_BUFFER_H

#include <cstddef>
#include <utility>

namespace fd {

// Memory aligned to this many bytes takes unbuffered reads as page-aligned
// memory does: a page of 4 KiB is aligned to the sectors of any device.
constexpr std::size_t UNBUFFERED_ALIGNMENT = 4096;

class PageAlignedBuffer {
public:
    // No memory.
    PageAlignedBuffer() = default;

    // size bytes, or no memory when the system has none to give: then
    // data() is nullptr and error() the system's reason (errno; 0 where the
    // platform has none in errno's terms).
    explicit PageAlignedBuffer(std::size_t size);

    ~PageAlignedBuffer() { release(); }
    PageAlignedBuffer(PageAlignedBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(other.size_), error_(other.error_) {}
    PageAlignedBuffer& operator=(PageAlignedBuffer&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = other.size_;
            error_ = other.error_;
        }
        return *this;
    }
    PageAlignedBuffer(const PageAlignedBuffer&) = delete;
    PageAlignedBuffer& operator=(const PageAlignedBuffer&) = delete;

    unsigned char* data() const { return data_; }
    std::size_t size() const { return data_ == nullptr ? 0 : size_; }
    explicit operator bool() const { return data_ != nullptr; }
    int error() const { return error_; }

    // Gives the memory back (done when the buffer goes in any case); one
    // file a platform (page_aligned_buffer_posix.cpp, _win32.cpp), as the
    // constructor.
    void release();

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

}  // namespace fd

#endif

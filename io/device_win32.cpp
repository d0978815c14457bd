// The diskette on Windows: the raw volume of drive A:, read unbuffered into
// page-aligned memory from the virtual memory manager.
#include <windows.h>

#include "io/disk_device.h"

namespace fd {

const bool DEVICE_FROM_COMMAND_LINE = false;
const char* const DEFAULT_DEVICE = "A:";

namespace {

class Win32Device final : public DiskDevice {
public:
    const char* name() const override { return "A:"; }

    bool open() override {
        handle_ = CreateFileA("\\\\.\\A:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
    }

    unsigned char* allocate_staging(std::size_t size) override {
        return static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    }

    bool seek(std::uint32_t offset) override {
        return SetFilePointer(handle_, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    }

    // The byte count is not examined: a read that succeeds delivers the
    // whole sector-aligned request.
    bool read(unsigned char* into, std::size_t size) override {
        DWORD got = 0;
        return ReadFile(handle_, into, static_cast<DWORD>(size), &got, nullptr) != 0;
    }

    void release_staging(unsigned char* staging, std::size_t) override { VirtualFree(staging, 0, MEM_RELEASE); }

    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;  // open between open() and close()
};

}  // namespace

std::unique_ptr<DiskDevice> make_platform_device(const char*) { return std::make_unique<Win32Device>(); }

}  // namespace fd

// A diskette drive on Windows, for writing: the raw volume, locked and
// dismounted first (Windows refuses raw writes to a mounted FAT volume),
// written and read back unbuffered and write-through from page-aligned
// memory, unlocked at the end.
#include <windows.h>
#include <winioctl.h>

#include "io/disk_writer.h"
#include "io/page_aligned_buffer.h"
#include "io/win32_drive.h"

namespace fd {

namespace {

class Win32Writer final : public DiskWriter {
public:
    explicit Win32Writer(char letter) : path_(raw_volume_path(letter)) {}
    ~Win32Writer() override { close(); }

    bool open() override {
        handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
        return handle_ != INVALID_HANDLE_VALUE || failed();
    }

    bool lock() override {
        locked_ = control(FSCTL_LOCK_VOLUME);
        return locked_;
    }

    // A drive whose volume no file system can hold has nothing to dismount
    // and says so with ERROR_INVALID_PARAMETER (Wine, for a drive that is an
    // image file); the lock alone then keeps every other handle off it.
    bool dismount() override { return control(FSCTL_DISMOUNT_VOLUME) || error_ == ERROR_INVALID_PARAMETER; }

    unsigned char* allocate_staging(std::size_t size) override {
        staging_ = PageAlignedBuffer(size);
        if (!staging_) failed();
        return staging_.data();
    }

    bool write_at(std::uint32_t offset, const unsigned char* from, std::size_t size) override {
        DWORD done = 0;
        if (!seek(offset) || !WriteFile(handle_, from, static_cast<DWORD>(size), &done, nullptr)) return failed();
        if (done != size) return failed(ERROR_WRITE_FAULT);
        return true;
    }

    bool flush() override { return FlushFileBuffers(handle_) || failed(); }

    // Unbuffered reads come from the medium already.
    bool start_verify() override { return true; }

    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        DWORD done = 0;
        if (!seek(offset) || !ReadFile(handle_, into, static_cast<DWORD>(size), &done, nullptr)) return failed();
        if (done != size) return failed(ERROR_READ_FAULT);
        return true;
    }

    void release_staging(unsigned char*, std::size_t) override { staging_.release(); }

    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        if (locked_) control(FSCTL_UNLOCK_VOLUME);
        locked_ = false;
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    std::string error_text() const override { return windows_error_text(error_); }

private:
    bool failed(DWORD code = GetLastError()) {
        error_ = code;
        return false;
    }

    bool control(DWORD code) {
        DWORD returned = 0;
        return DeviceIoControl(handle_, code, nullptr, 0, nullptr, 0, &returned, nullptr) || failed();
    }

    bool seek(std::uint32_t offset) {
        return SetFilePointer(handle_, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
               failed();
    }

    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;  // open between open() and close()
    bool locked_ = false;
    PageAlignedBuffer staging_;  // from allocate_staging() to release_staging()
    DWORD error_ = 0;
};

}  // namespace

// only drives are written: there is no regular file to allow
std::unique_ptr<DiskWriter> make_platform_writer(const char* path, bool) {
    const char letter = diskette_drive_letter(path);
    if (letter == 0) return nullptr;
    return std::make_unique<Win32Writer>(letter);
}

}  // namespace fd

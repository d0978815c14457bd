// The diskette on Windows: the raw volume of a diskette drive ("A:", "B:"),
// read unbuffered into page-aligned memory (io/page_aligned_buffer.h),
// or an image file, read as a plain regular file.  Both are opened for
// reading only: the source of a rescue is never opened for writing.
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <string>

#include "io/disk_device.h"
#include "io/input_device.h"
#include "io/win32_drive.h"

namespace fd {

namespace {

class DriveDevice final : public DiskDevice {
public:
    explicit DriveDevice(char letter) : name_(std::string(1, letter) + ":"), path_(raw_volume_path(letter)) {}
    ~DriveDevice() override { close(); }

    const char* name() const override { return name_.c_str(); }

    // The system says why in GetLastError, not in errno: no error given.
    DeviceOpening open() override {
        handle_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL, nullptr);
        DeviceOpening found;
        if (handle_ != INVALID_HANDLE_VALUE) found.found = DeviceOpening::Found::opened;
        return found;
    }

    // A read that succeeds with fewer bytes than asked (the end of a short
    // medium or image) has not read them: a failed read; so is one at an
    // offset the file pointer cannot take.
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        DWORD got = 0;
        if (SetFilePointer(handle_, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
            ReadFile(handle_, into, static_cast<DWORD>(size), &got, nullptr) != 0)
            return got == size;
        note_failure();
        return false;
    }

    bool gone() const override { return gone_; }

    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    // The drive itself went away (ERROR_DEV_NOT_EXIST), its diskette was
    // changed (ERROR_MEDIA_CHANGED: the reads after it would be of another
    // diskette), or it was taken out: ERROR_NOT_READY, which the drive then
    // says again when asked
    // whether it holds a medium (IOCTL_STORAGE_CHECK_VERIFY) - a read that
    // fails as not ready on a medium still there (Wine says so of every
    // failed read) is a failed read.  Once gone, gone for this object: what
    // a later open finds may be another diskette.
    void note_failure() {
        const DWORD error = GetLastError();
        if (error == ERROR_DEV_NOT_EXIST || error == ERROR_MEDIA_CHANGED) gone_ = true;
        if (error == ERROR_NOT_READY && !gone_) gone_ = medium_gone();
        SetLastError(error);
    }

    bool medium_gone() const {
        DWORD returned = 0;
        if (DeviceIoControl(handle_, IOCTL_STORAGE_CHECK_VERIFY, nullptr, 0, nullptr, 0, &returned, nullptr) != 0)
            return false;
        const DWORD error = GetLastError();
        return error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE || error == ERROR_MEDIA_CHANGED ||
               error == ERROR_DEV_NOT_EXIST;
    }

    std::string name_;  // "A:", as the messages name it
    std::string path_;  // "\\.\A:", as CreateFileA takes it
    HANDLE handle_ = INVALID_HANDLE_VALUE;  // open between open() and close()
    bool gone_ = false;
};

class ImageFileDevice final : public InputDevice {
public:
    explicit ImageFileDevice(const char* path) : InputDevice(path, InputKinds::regular_file) {}

    // A file that ends early reads short, which counts as failed; the
    // sectors before its end were read all the same.  Read chunk by chunk
    // in the first pass too (no read_run): a cached read that meets a page
    // it cannot read fails as a whole, with no count of what came before,
    // so a run would not tell which of its chunks failed.
    bool read_at(std::uint32_t offset, unsigned char* into, std::size_t size) override {
        read_ = 0;
        if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) != static_cast<__int64>(offset)) return false;
        while (read_ < size) {
            const long n = read_input(fd_, into + read_, size - read_);
            if (n <= 0) return false;
            read_ += static_cast<std::size_t>(n);
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<DiskDevice> make_platform_device(const char* path) {
    const char letter = diskette_drive_letter(path);
    if (letter != 0) return std::make_unique<DriveDevice>(letter);
    return std::make_unique<ImageFileDevice>(path);
}

}  // namespace fd

/*
 * Wraps open, read, write, mkdir and stat so that each failure becomes Error::system with the
 * errno it raised. FileDescriptor owns a descriptor and closes it on every return path. read_file
 * fills a growing Bytes buffer straight from read(2), and write_file reports errors from both
 * write and close. create_dir_all builds missing parent folders by recursion.
 */
#include "common/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tracewell {

// Closes the descriptor it already holds before taking the other's, so none leaks; self-assignment
// changes nothing.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Any close error is lost here; call close() first to see it.
FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

Status FileDescriptor::close() {
    // fd_ is cleared before closing, so the destructor never closes the same number twice, even
    // when close fails. EINTR is not reported as an error.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return Error::system(errno);
    return Ok{};
}

Result<Bytes> read_file(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return Error::system(errno);
    Bytes data;
    struct stat info {};
    // Sizing from fstat, plus 4096 bytes of spare room, lets a regular file be read without
    // reallocating, and the final zero-length read then needs no further growth.
    if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data.reserve(static_cast<std::size_t>(info.st_size) + 4096);
    }
    // Read straight into the string's spare room: a large file is copied from
    // the kernel once, and the final zero-length read finds the end.
    for (;;) {
        // Doubles capacity, and never grows to less than 65536 bytes, once the buffer is full.
        if (data.capacity() == data.size()) data.reserve(std::max<std::size_t>(data.capacity() * 2, 1 << 16));
        const std::size_t used = data.size();
        data.resize(data.capacity());
        const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
        // Shrinks back to the bytes actually read; on EOF or error the size returns to `used`.
        data.resize(used + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) continue;
        if (n == 0) return data;
        // An interrupted read loops and tries again.
        if (errno != EINTR) return Error::system(errno);
    }
}

Status write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::system(errno);
        }
        // A short write advances past the bytes written and retries the rest; empty data returns
        // Ok without calling write.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok{};
}

Status write_file(const std::filesystem::path& path, std::string_view data) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return Error::system(errno);
    // On a write error the descriptor is closed by its destructor, and the write error is what is
    // returned.
    if (auto written = write_all(fd.get(), data); !written) return written;
    return fd.close();
}

void write_stderr(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

Status create_dir_all(const std::filesystem::path& path) {
    if (path.empty()) return Ok{};
    if (::mkdir(path.c_str(), 0777) == 0) return Ok{};
    const int err = errno;
    // mkdir failing with ENOENT means a parent is missing; parent != path stops the recursion at
    // the root.
    if (err == ENOENT) {
        // Create the missing parents, then try this level again.
        const std::filesystem::path parent = path.parent_path();
        if (parent != path) {
            if (auto made = create_dir_all(parent); !made) return made;
        }
        if (::mkdir(path.c_str(), 0777) == 0) return Ok{};
    }
    // Reports the retry's errno when a retry happened, otherwise the first one. An existing
    // directory, for instance one made by another process meanwhile, still counts as success.
    const int final_err = err == ENOENT ? errno : err;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Ok{};
    return Error::system(final_err);
}

bool path_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::filesystem::path join_path(std::string_view base, std::string_view relative) {
    std::string joined(base);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += relative;
    return joined;
}

}  // namespace tracewell

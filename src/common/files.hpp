#pragma once
// Whole-file reads and writes with plain POSIX calls, so that the system error
// and its number reach the report unchanged.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/large_allocator.hpp"

namespace tracewell {

// Response and upload bodies: raw bytes, owned, moved rather than copied.
using Bytes = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

// An owned file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    // Closes now and reports the system error of close(2), if any.
    Status close();

private:
    int fd_;
};

Result<Bytes> read_file(const std::filesystem::path& path);

// Creates or truncates `path` (mode 0666 less the umask) and writes `data`.
Status write_file(const std::filesystem::path& path, std::string_view data);

// Writes all of `data` to `fd`, retrying short writes and interruptions.
Status write_all(int fd, std::string_view data);

// Best effort: diagnostics have nowhere else to go.
void write_stderr(std::string_view text);

// Creates `path` and every missing parent (mode 0777 less the umask); an
// existing folder is no error.
Status create_dir_all(const std::filesystem::path& path);

// True when the status of `path` can be read, symbolic links followed.
bool path_exists(const std::filesystem::path& path);

// `base` joined with `relative`: one "/" between them unless `base` is empty
// or already ends with one.
std::filesystem::path join_path(std::string_view base, std::string_view relative);

}  // namespace tracewell

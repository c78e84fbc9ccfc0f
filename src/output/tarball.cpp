/*
 * Unpacks an in-memory tar archive by writing it to a temporary file and running the system tar on
 * it. TemporaryArchive owns the file's path and handle and unlinks the path when destroyed, so the
 * file is removed on every return from extract_tarball. run_tar spawns tar directly with an
 * argument vector and waits for it.
 */
#include "output/tarball.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/files.hpp"
#include "common/text.hpp"

extern char** environ;

namespace tracewell::output {

namespace {

// A uniquely named file in the temporary folder, removed with its handle.
class TemporaryArchive {
public:
    static Result<TemporaryArchive> create() {
        const char* folder = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp; a slash is added only when the path lacks
        // one.
        std::string path = (folder != nullptr && *folder != '\0') ? folder : "/tmp";
        if (path.back() != '/') path += '/';
        path += ".tmpXXXXXX.tar";
        // The 4 keeps the ".tar" suffix while the six X's before it are filled in; O_CLOEXEC keeps
        // the handle out of the spawned tar.
        const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
        if (fd < 0) return Error::system(errno);
        return TemporaryArchive(std::move(path), FileDescriptor(fd));
    }

    TemporaryArchive(TemporaryArchive&& other) noexcept
        : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_)) {}
    TemporaryArchive& operator=(TemporaryArchive&&) = delete;
    ~TemporaryArchive() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }
    Status write(std::string_view bytes) {
        if (auto written = write_all(fd_.get(), bytes); !written) return written;
        // Closing right after the write lets a close failure surface as an error before tar runs.
        return fd_.close();
    }

private:
    TemporaryArchive(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    std::string path_;
    FileDescriptor fd_;
};

// Runs `tar` (found through PATH, no shell) and returns its exit code, or -1
// when a signal ended it.
Result<int> run_tar(const std::string& archive, const std::filesystem::path& destination) {
    std::string program = "tar", extract = "-xf", change = "-C", target = destination.native();
    std::string archive_arg = archive;
    // The strings are copied into mutable buffers because posix_spawnp takes non-const char
    // pointers.
    char* argv[] = {program.data(), extract.data(), archive_arg.data(), change.data(), target.data(), nullptr};
    pid_t child = 0;
    if (const int err = ::posix_spawnp(&child, "tar", nullptr, nullptr, argv, environ); err != 0) {
        return Error::with_context("tar", Error::system(err));
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other failure is returned as an error.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return Error::with_context("tar", Error::system(errno));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Status extract_tarball(std::string_view archive, const std::filesystem::path& destination) {
    if (auto created = create_dir_all(destination); !created) {
        return Error::with_context("create " + display(destination), std::move(created.error()));
    }
    auto temporary = TemporaryArchive::create();
    if (!temporary) return std::move(temporary.error());
    if (auto written = temporary->write(archive); !written) return written;
    auto exit_code = run_tar(temporary->path(), destination);
    if (!exit_code) return std::move(exit_code.error());
    if (*exit_code != 0) return Error{"tar exit " + std::to_string(*exit_code), {}};
    return Ok{};
}

}  // namespace tracewell::output

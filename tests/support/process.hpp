#pragma once
// Running the built tracewell binary as a separate process, the way a user
// or a script does, with a controlled environment and captured streams.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tracewell::testing {

struct RunResult {
    int status = -1;  // exit status; -1 when a signal ended the process
    std::string out;
    std::string err;
};

struct RunOptions {
    // Added to (or, with nullopt, removed from) a clean copy of the test's
    // environment, which never carries proxy, CA or service variables.
    std::map<std::string, std::optional<std::string>> env;
    std::filesystem::path cwd;     // empty: the test's own working folder
    bool stdout_closed = false;    // standard output is a pipe nobody reads
};

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The tracewell binary under test.
RunResult run_tracewell(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);

}  // namespace tracewell::testing

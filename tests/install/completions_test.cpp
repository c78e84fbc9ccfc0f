// The bash completion file: its exact bytes, and that bash really completes
// with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "process.hpp"

namespace tracewell::testing {
namespace {

namespace fs = std::filesystem;

// Exact expected bytes of the completion file, compared whole, so the tab indents and final
// newline must match.
const std::string kScript =
    "# tracewell bash completions\n"
    "_tracewell() {\n"
    "\tlocal cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
    "\tCOMPREPLY=($(compgen -W \"health version config pcb sch sym fp model install\" -- \"$cur\"))\n"
    "}\n"
    "complete -F _tracewell tracewell\n";

RunResult install_completions(const fs::path& home) {
    return run_tracewell({"install", "--completions-only"}, {.env = {{"HOME", home.string()}}});
}

TEST(Completions, WritesTheSixLinesAndReplacesAnyEditedCopy) {
    TempDir home;
    const fs::path file = home / ".bash_completion.d/tracewell";
    // The second run starts from a user-edited copy, so the file is overwritten rather than
    // skipped when it exists.
    for (int run = 0; run < 2; ++run) {
        const RunResult result = install_completions(home.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "✓ completions at " + file.string() + "\n");
        EXPECT_EQ(read_text(file), kScript);
        write_text(file, "# edited by the user\n");
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and restored at once; the file must
    // carry 0666 minus that mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(Completions, BashOffersCommandNamesForTheWordUnderTheCursor) {
    TempDir home;
    ASSERT_EQ(install_completions(home.path()).status, 0);
    const std::string file = (home / ".bash_completion.d/tracewell").string();
    // Sources the file in a bash without rc files, sets COMP_WORDS and COMP_CWORD by hand, calls
    // the function, then prints the replies and the registered complete spec.
    const auto complete = [&](const std::string& words, int cword) {
        const std::string script = "source '" + file + "'; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                                   std::to_string(cword) + "; _tracewell; echo \"${COMPREPLY[*]}\"; complete -p tracewell";
        return run_program("/bin/bash", {"--norc", "-c", script}).out;
    };
    EXPECT_EQ(complete("tracewell he", 1), "health\ncomplete -F _tracewell tracewell\n");
    // An empty current word gets every name; 55 bytes cover the 50-byte word list, its newline and
    // "comp".
    EXPECT_EQ(complete("tracewell pcb ''", 2).substr(0, 55), "health version config pcb sch sym fp model install\ncomp");
}

TEST(Completions, AFileAtTheFolderPathIsAnError) {
    TempDir home;
    // A regular file where the folder should be makes folder creation fail with errno 17, reported
    // with status 1.
    write_text(home / ".bash_completion.d", "not a folder");
    const RunResult result = install_completions(home.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: File exists (os error 17)\n");
}

}  // namespace
}  // namespace tracewell::testing

// What a user sees of a whole run: streams, the final error report and the
// exit status.

#include <gtest/gtest.h>

#include <filesystem>

#include "process.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

// The bare program prints the root help on standard error and exits with 2; the last check holds
// that text equal to what --help prints on standard output.
TEST(Entry, NoArgumentsShowsTheRootHelpOnStandardErrorWithStatus2) {
    const RunResult result = run_tracewell({});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Shared headless KiCad CLI — see PLAN Part 29\n\nUsage: tracewell <COMMAND>\n"));
    EXPECT_EQ(result.err, run_tracewell({"--help"}).out);
}

// The service variable points at a test server only so any request would be recorded; the empty
// request list at the end shows no request was made.
TEST(Entry, HelpAndVersionAnswerOnStandardOutputWithoutARequest) {
    TestServer server([](const Request&) { return Reply::ok("x"); });
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"help", "sym"}}) {
        const RunResult result = run_tracewell(args, {.env = {{"KICAD_SERVICE_API", server.url()}}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(result.out.empty());
    }
    // Run without the service variable, so the version line needs no configuration.
    EXPECT_EQ(run_tracewell({"--version"}).out, "tracewell 0.0.1\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST(Entry, UsageErrorsNameTheProgramAsStartedAndSendNothing) {
    TempDir dir;
    // The usage line must use the name the program was started by, here the symlink name.
    std::filesystem::create_symlink(TRACEWELL_BINARY, dir / "tw");
    TestServer server([](const Request&) { return Reply::ok("x"); });
    const RunResult result =
        run_program((dir / "tw").string(), {"sym", "svg", "Lib"}, {.env = {{"KICAD_SERVICE_API", server.url()}}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("\nUsage: tw sym svg [OPTIONS] <LIBRARY> <NAME>\n"), std::string::npos) << result.err;
    EXPECT_TRUE(server.requests().empty());
}

// Each case fails before anything is sent: a missing file, a name holding a byte that is not valid
// UTF-8, and a directory; the report gives the read target, then the operating system cause, and
// the status is 1.
TEST(Entry, ALocalFailureIsReportedOnceWithItsCauseAndStatus1) {
    TempDir dir;
    TestServer server([](const Request&) { return Reply::ok("{}"); });
    // Relative names resolve inside an empty temporary directory.
    const RunOptions options{.env = {{"KICAD_SERVICE_API", server.url()}}, .cwd = dir.path()};
    const struct {
        std::string file;
        std::string err;
    } cases[] = {
        {"nope.kicad_pcb", "Error: read nope.kicad_pcb\n\nCaused by:\n    No such file or directory (os error 2)\n"},
        {"b\xFF.kicad_pcb",
         "Error: read b\xEF\xBF\xBD.kicad_pcb\n\nCaused by:\n    No such file or directory (os error 2)\n"},
        {".", "Error: read .\n\nCaused by:\n    Is a directory (os error 21)\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = run_tracewell({"pcb", "drc", c.file}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tracewell::testing

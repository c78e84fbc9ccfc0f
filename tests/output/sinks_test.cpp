// Delivering answers: to a file with its note, to standard output unchanged,
// and the check commands' choice between raw report and summary.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "process.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

struct Fixture {
    TempDir dir;
    std::string answer;
    TestServer server{[this](const Request&) { return Reply::ok(answer); }};

    RunResult run(std::vector<std::string> args, bool stdout_closed = false) {
        return run_tracewell(args, {.env = {{"KICAD_SERVICE_API", server.url()}}, .cwd = dir.path(),
                                    .stdout_closed = stdout_closed});
    }
};

TEST(WriteOrStdout, FileGetsTheBytesAndStandardErrorTheNote) {
    Fixture f;
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\x89PNG\0\r\n", 7), "→ out.bin (7 bytes)\n"},
        {"x", "→ out.bin (1 bytes)\n"},
        {"", "→ out.bin (0 bytes)\n"},
    };
    write_text(f.dir / "out.bin", "an older and much longer content");
    for (const auto& [answer, note] : cases) {
        f.answer = answer;
        const RunResult result = f.run({"sym", "fetch", "Device", "--out", "out.bin"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, note);
        EXPECT_EQ(read_text(f.dir / "out.bin"), answer);
    }
    struct stat info {};
    ASSERT_EQ(::stat((f.dir / "out.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u) << "result files are not executable";
}

TEST(WriteOrStdout, StandardOutputGetsTheBytesWithNothingAdded) {
    Fixture f;
    f.answer = std::string("bytes\0without newline", 21);
    const RunResult result = f.run({"sym", "fetch", "Device"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, f.answer);
    EXPECT_EQ(result.err, "");
}

TEST(WriteOrStdout, WriteFailuresEndWithStatus1AndTheSystemError) {
    Fixture f;
    f.answer = "data";
    const RunResult missing_folder = f.run({"sym", "fetch", "Device", "--out", "no/such/dir/x.kicad_sym"});
    EXPECT_EQ(missing_folder.status, 1);
    EXPECT_EQ(missing_folder.err,
              "Error: write no/such/dir/x.kicad_sym\n\nCaused by:\n    No such file or directory (os error 2)\n");

    const RunResult closed_pipe = f.run({"sym", "fetch", "Device"}, /*stdout_closed=*/true);
    EXPECT_EQ(closed_pipe.status, 1) << "a closed pipe must not kill the process";
    EXPECT_EQ(closed_pipe.err, "Error: stdout\n\nCaused by:\n    Broken pipe (os error 32)\n");

    const RunResult health = f.run({"health"}, /*stdout_closed=*/true);
    EXPECT_EQ(health.status, 1);
    EXPECT_EQ(health.err, "Error: Broken pipe (os error 32)\n");
}

TEST(CheckSink, RawReportForJsonOrOutElseTheSummary) {
    Fixture f;
    write_text(f.dir / "b.kicad_pcb", "board");
    f.answer = R"({"errors":1,"warnings":0,"violations":[{"severity":"error","type":"clearance","description":"too close"}]})";
    const std::string summary = "errors: 1  warnings: 0  total: 1\n  [error] clearance: too close\n";
    const struct {
        std::vector<std::string> extra;
        std::string out;
    } cases[] = {
        {{}, summary},
        {{"--format", "json"}, f.answer},
        {{"--format", "JSON"}, summary},
        {{"--format", ""}, summary},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"pcb", "drc", "b.kicad_pcb"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult result = f.run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
    const RunResult to_file = f.run({"pcb", "drc", "b.kicad_pcb", "--out", "report.json"});
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(to_file.err, "→ report.json (" + std::to_string(f.answer.size()) + " bytes)\n");
    EXPECT_EQ(read_text(f.dir / "report.json"), f.answer);
}

TEST(CheckSink, AnswerThatIsNotJsonIsPrintedAsItStands) {
    Fixture f;
    write_text(f.dir / "s.kicad_sch", "schematic");
    for (const std::string answer : {"KiCad said: no", ""}) {
        f.answer = answer;
        const RunResult result = f.run({"sch", "erc", "s.kicad_sch"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, answer);
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace tracewell::testing

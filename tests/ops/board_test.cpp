// The board and schematic commands end to end: the route and body each one
// sends, and what it delivers, against the stand-in service.

#include <gtest/gtest.h>

#include <filesystem>

#include "process.hpp"
#include "standin_routes.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

namespace fs = std::filesystem;

// Temp folder holding a board and a schematic copied from fixtures, plus a server answering with
// the standin_service routes.
struct Fixture {
    TempDir dir;
    TestServer server{standin_service()};
    Fixture() {
        write_text(dir / "b.kicad_pcb", fixture("board.kicad_pcb"));
        write_text(dir / "s.kicad_sch", fixture("schematic.kicad_sch"));
    }
    // Each run points KICAD_SERVICE_API at the server, overriding any value in env, and runs in
    // the temp folder so relative file names resolve.
    RunResult run(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {}) {
        env["KICAD_SERVICE_API"] = server.url();
        return run_tracewell(args, {.env = std::move(env), .cwd = dir.path()});
    }
};

TEST(BoardAndSchematic, EachCommandPostsTheFileToItsRouteAndPrintsTheAnswer) {
    Fixture f;
    // svg gets side=top when no side is given, and each -F value becomes its own F parameter in
    // order.
    const struct {
        std::vector<std::string> args;
        std::string route;
        std::string body_fixture;
        std::string answer_fixture;
    } cases[] = {
        {{"pcb", "export", "svg", "b.kicad_pcb"}, "/kicad/pcb/export/svg?side=top", "board.kicad_pcb", "board.svg"},
        {{"pcb", "export", "step", "b.kicad_pcb"}, "/kicad/pcb/export/step", "board.kicad_pcb", "board.step"},
        {{"pcb", "export", "step", "b.kicad_pcb", "-F", "a", "-F", "b"}, "/kicad/pcb/export/step?F=a&F=b",
         "board.kicad_pcb", "board.step"},
        {{"sch", "export", "svg", "s.kicad_sch"}, "/kicad/sch/export/svg", "schematic.kicad_sch", "schematic.svg"},
        {{"sch", "export", "pdf", "s.kicad_sch"}, "/kicad/sch/export/pdf", "schematic.kicad_sch", "schematic.pdf"},
        {{"sch", "export", "bom", "s.kicad_sch"}, "/kicad/sch/export/bom", "schematic.kicad_sch", "bom.csv"},
    };
    // Counting first checks that each command sends exactly one request; without --out the answer
    // goes to stdout and nothing to stderr.
    for (const auto& c : cases) {
        const std::size_t before = f.server.requests().size();
        const RunResult result = f.run(c.args);
        EXPECT_EQ(result.status, 0) << c.route << result.err;
        EXPECT_EQ(result.out, fixture(c.answer_fixture)) << c.route;
        EXPECT_EQ(result.err, "");
        const auto requests = f.server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "POST");
        EXPECT_EQ(requests.back().target, c.route);
        EXPECT_EQ(requests.back().body, fixture(c.body_fixture));
    }
}

TEST(BoardAndSchematic, GlbExportsDifferOnlyInTheirRoute) {
    Fixture f;
    const RunResult glb = f.run({"pcb", "export", "glb", "b.kicad_pcb", "--out", "b.glb"});
    // The --flag value contains a space, which arrives encoded as %20 in the F parameter.
    const RunResult zup = f.run({"pcb", "export", "glb-zup", "b.kicad_pcb", "--flag", "x y", "--out", "z.glb"});
    EXPECT_EQ(glb.status, 0);
    EXPECT_EQ(zup.status, 0);
    const auto requests = f.server.requests();
    EXPECT_EQ(requests.at(0).target, "/kicad/pcb/export/glb");
    EXPECT_EQ(requests.at(1).target, "/kicad/pcb/export/glb-zup?F=x%20y");
    EXPECT_TRUE(read_text(f.dir / "b.glb").starts_with("glTF"));
    EXPECT_NE(read_text(f.dir / "z.glb").find("rotation"), std::string::npos);
    // With --out the bytes go to the file, and stderr reports the path and byte count.
    EXPECT_EQ(zup.err, "→ z.glb (" + std::to_string(read_text(f.dir / "z.glb").size()) + " bytes)\n");
}

TEST(BoardAndSchematic, SideIsSentAsOneEncodedQueryValue) {
    TempDir dir;
    write_text(dir / "b.kicad_pcb", "b");
    TestServer server([](const Request&) { return Reply::ok("<svg/>"); });
    // The side is percent-encoded except that & and = pass through, so x&y=1 reaches the server as
    // a second query parameter; an empty side still sends "side=".
    const std::pair<std::string, std::string> cases[] = {
        {"bottom", "/kicad/pcb/export/svg?side=bottom"},
        {"", "/kicad/pcb/export/svg?side="},
        {"a b/c%", "/kicad/pcb/export/svg?side=a%20b%2Fc%25"},
        {"x&y=1", "/kicad/pcb/export/svg?side=x&y=1"},
    };
    for (const auto& [side, route] : cases) {
        const RunResult result = run_tracewell({"pcb", "export", "svg", "b.kicad_pcb", "--side=" + side},
                                               {.env = {{"KICAD_SERVICE_API", server.url()}}, .cwd = dir.path()});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(server.requests().back().target, route);
    }
}

TEST(BoardAndSchematic, RuleChecksSummariseAndEndWithSuccess) {
    Fixture f;
    const RunResult drc = f.run({"pcb", "drc", "b.kicad_pcb"});
    EXPECT_EQ(drc.status, 0);
    // The text summary gives the counts, then one indented line per finding, cut short by a line
    // counting the rest; status stays 0 even with errors.
    EXPECT_TRUE(drc.out.starts_with("errors: 2  warnings: 21  total: 23\n  [error] clearance: "));
    EXPECT_TRUE(drc.out.ends_with("\n  … 3 more\n"));
    const RunResult erc = f.run({"sch", "erc", "s.kicad_sch"});
    EXPECT_EQ(erc.status, 0);
    EXPECT_EQ(erc.out,
              "errors: 0  warnings: 1  total: 1\n  [warning] pin_not_connected: Pin 2 (passive) of R1 is not connected\n");
    // --format json prints the service's report unchanged.
    EXPECT_EQ(f.run({"pcb", "drc", "b.kicad_pcb", "--format", "json"}).out, standin_drc_report());
}

TEST(Gerbers, UnpackIntoGerbersOrTheOutFolder) {
    Fixture f;
    // A stale drill file must be replaced while an unrelated file survives, so unpacking
    // overwrites members without clearing the folder.
    fs::create_directories(f.dir / "gerbers");
    write_text(f.dir / "gerbers/board.drl", "stale");
    write_text(f.dir / "gerbers/notes.txt", "mine");
    const RunResult by_default = f.run({"pcb", "export", "gerbers", "b.kicad_pcb"});
    EXPECT_EQ(by_default.status, 0) << by_default.err;
    EXPECT_EQ(by_default.out, "");
    EXPECT_EQ(by_default.err, "");
    EXPECT_EQ(read_text(f.dir / "gerbers/board.drl"), fixture("gerbers/board.drl"));
    EXPECT_EQ(read_text(f.dir / "gerbers/board-F_Cu.gbr"), fixture("gerbers/board-F_Cu.gbr"));
    EXPECT_EQ(read_text(f.dir / "gerbers/notes.txt"), "mine");

    // A nested --out folder is created as needed.
    const RunResult nested = f.run({"pcb", "export", "gerbers", "b.kicad_pcb", "--out", "fab/rev-a"});
    EXPECT_EQ(nested.status, 0);
    EXPECT_EQ(read_text(f.dir / "fab/rev-a/board-Edge_Cuts.gbr"), fixture("gerbers/board-Edge_Cuts.gbr"));
}

TEST(Gerbers, TarThatCannotBeStartedIsReported) {
    Fixture f;
    // With PATH pointing nowhere tar cannot be started; the failure is wrapped under the context
    // "tar" and rendered with the Caused by layout.
    const RunResult result = f.run({"pcb", "export", "gerbers", "b.kicad_pcb"}, {{"PATH", "/nonexistent"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: tar\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST(BoardAndSchematic, FailuresLeaveNoOutputBehind) {
    Fixture f;
    write_text(f.dir / "empty.kicad_pcb", "");
    // The stand-in refuses empty uploads; an error answer creates no file and no folder.
    const RunResult refused = f.run({"pcb", "export", "step", "empty.kicad_pcb", "--out", "b.step"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.err, "tracewell: 422 Unprocessable Entity — empty design file\n\n");
    EXPECT_FALSE(fs::exists(f.dir / "b.step"));
    // The empty file is still sent, with an explicit zero Content-Length.
    EXPECT_EQ(f.server.requests().back().body, "");
    EXPECT_EQ(f.server.requests().back().header("content-length"), "0");

    // The gerbers folder is not created either when the service refuses.
    const RunResult gerbers = f.run({"pcb", "export", "gerbers", "empty.kicad_pcb"});
    EXPECT_EQ(gerbers.status, 4);
    EXPECT_FALSE(fs::exists(f.dir / "gerbers"));

    const std::size_t sent = f.server.requests().size();
    // A missing input fails locally with status 1, and the unchanged request count shows nothing
    // was sent.
    const RunResult missing = f.run({"sch", "export", "pdf", "missing.kicad_sch", "--out", "s.pdf"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(f.server.requests().size(), sent);
    EXPECT_FALSE(fs::exists(f.dir / "s.pdf"));
}

}  // namespace
}  // namespace tracewell::testing

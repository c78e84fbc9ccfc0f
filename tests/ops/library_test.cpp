// The library lookups end to end: routes as the service sees them, answers
// delivered byte for byte.

#include "ops/library.hpp"

#include <gtest/gtest.h>

#include "process.hpp"
#include "standin_routes.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

TEST(LibraryLookups, EncodeNamesIntoTheirRoutes) {
    // Gives the same body to every request, so only the request shape is under test.
    TestServer server([](const Request&) { return Reply::ok("lib"); });
    // Library and item names are each encoded as one segment, so / becomes %2F; model paths keep
    // inner slashes, lose only leading ones, and still have spaces encoded.
    const struct {
        std::vector<std::string> args;
        std::string target;
    } cases[] = {
        {{"sym", "svg", "Device", "R"}, "/sym/export/svg/Device/R"},
        {{"sym", "svg", "My Lib", "R/1%"}, "/sym/export/svg/My%20Lib/R%2F1%25"},
        {{"sym", "fetch", "Device"}, "/symbols/Device.kicad_sym"},
        {{"sym", "fetch", "a b"}, "/symbols/a%20b.kicad_sym"},
        {{"fp", "svg", "Resistor_SMD", "R_0603"}, "/fp/export/svg/Resistor_SMD/R_0603"},
        {{"fp", "fetch", "L/x", "N y"}, "/footprints/L%2Fx.pretty/N%20y.kicad_mod"},
        {{"model", "fetch", "dir/part.step"}, "/models/dir/part.step"},
        {{"model", "fetch", "///dir/part.step"}, "/models/dir/part.step"},
        {{"model", "fetch", "--", "///"}, "/models/"},
        {{"model", "fetch", ""}, "/models/"},
        {{"model", "fetch", "a b.step"}, "/models/a%20b.step"},
    };
    for (const auto& c : cases) {
        const RunResult result = run_tracewell(c.args, {.env = {{"KICAD_SERVICE_API", server.url()}}});
        EXPECT_EQ(result.status, 0) << c.target << result.err;
        EXPECT_EQ(result.out, "lib");
        const Request request = server.requests().back();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, "");
        // Lookups are GETs with no body and no Content-Length header.
        EXPECT_FALSE(request.header("content-length"));
    }
}

// Checks against the standin_service routes that each answer written with --out matches its
// fixture exactly.
TEST(LibraryLookups, AnswersArriveByteForByte) {
    TempDir dir;
    TestServer server(standin_service());
    const struct {
        std::vector<std::string> args;
        std::string fixture_name;
    } cases[] = {
        {{"sym", "svg", "Device", "R"}, "symbol.svg"},
        {{"sym", "fetch", "Device"}, "Device.kicad_sym"},
        {{"fp", "svg", "Resistor_SMD", "R_0603_1608Metric"}, "footprint.svg"},
        {{"fp", "fetch", "Resistor_SMD", "R_0603_1608Metric"}, "R_0603_1608Metric.kicad_mod"},
        {{"model", "fetch", "Resistor_SMD.3dshapes/R_0603_1608Metric.step"}, "R_0603_1608Metric.step"},
    };
    for (auto c : cases) {
        // --out writes into the temp working folder, where each answer is read back.
        c.args.insert(c.args.end(), {"--out", "result"});
        const RunResult result = run_tracewell(c.args, {.env = {{"KICAD_SERVICE_API", server.url()}}, .cwd = dir.path()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_text(dir / "result"), fixture(c.fixture_name));
    }
    // An unknown library gives status 4 with the service's message and leaves no output file.
    const RunResult unknown = run_tracewell({"sym", "fetch", "Nope", "--out", "nope"},
                                            {.env = {{"KICAD_SERVICE_API", server.url()}}, .cwd = dir.path()});
    EXPECT_EQ(unknown.status, 4);
    EXPECT_EQ(unknown.err, "tracewell: 404 Not Found — unknown library 'Nope'\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "nope"));
}

TEST(ModelRoute, DropsLeadingSlashesAndNothingElse) {
    EXPECT_EQ(ops::model_route(""), "/models/");
    EXPECT_EQ(ops::model_route("///"), "/models/");
    // Only leading slashes go: inner doubled slashes stay, and the % of an existing %20 is kept as
    // is.
    EXPECT_EQ(ops::model_route("//a//b%20c"), "/models/a//b%20c");
}

}  // namespace
}  // namespace tracewell::testing

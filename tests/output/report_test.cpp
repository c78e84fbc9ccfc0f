#include "output/report.hpp"

#include <gtest/gtest.h>

namespace tracewell::output {
namespace {

std::string findings(int n) {
    std::string items;
    for (int i = 0; i < n; ++i) {
        items += (i ? "," : "") + std::string(R"({"severity":"error","type":"t","description":"d)") +
                 std::to_string(i) + "\"}";
    }
    return items;
}

std::string lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "  [error] t: d" + std::to_string(i) + "\n";
    return out;
}

TEST(CheckReportSummary, ReadsCountsAndFindingsByTheRules) {
    const struct {
        std::string report;
        std::string summary;
    } cases[] = {
        {"[]", "errors: 0  warnings: 0  total: 0\n"},
        {"{}", "errors: 0  warnings: 0  total: 0\n"},
        {" \n{\"errors\": 3} \n", "errors: 3  warnings: 0  total: 3\n"},
        {R"({"errors":2,"warning":1})", "errors: 2  warnings: 1  total: 3\n"},
        {R"({"errors":2,"warnings":-1,"warning":5})", "errors: 2  warnings: 5  total: 7\n"},
        {R"({"errors":2.0,"warnings":"3","warning":1e2})", "errors: 0  warnings: 0  total: 0\n"},
        {R"({"errors":1,"count":7})", "errors: 1  warnings: 0  total: 7\n"},
        {R"({"errors":1,"warnings":1,"count":-7})", "errors: 1  warnings: 1  total: 2\n"},
        {R"({"errors":18446744073709551615})", "errors: 18446744073709551615  warnings: 0  total: 18446744073709551615\n"},
        {R"({"errors":18446744073709551616})", "errors: 0  warnings: 0  total: 0\n"},
        {R"({"violations":{"a":1}})", "errors: 0  warnings: 0  total: 0\n"},
        {R"({"violations":[{"severity":"warning","type":"lib_footprint_mismatch","message":"only a message"}]})",
         "errors: 0  warnings: 0  total: 0\n  [warning] lib_footprint_mismatch: only a message\n"},
        {R"({"violations":[{"severity":"error","type":"x","description":null,"message":"ignored"}]})",
         "errors: 0  warnings: 0  total: 0\n  [error] x: \n"},
        {R"({"violations":[{"description":"no severity or type"}]})",
         "errors: 0  warnings: 0  total: 0\n  [?] ?: no severity or type\n"},
        {R"({"violations":["text",42,null]})",
         "errors: 0  warnings: 0  total: 0\n  [?] ?: \n  [?] ?: \n  [?] ?: \n"},
        {R"({"violations":[{"severity":1,"type":["x"],"description":"tab\there \u00e9"}]})",
         "errors: 0  warnings: 0  total: 0\n  [?] ?: tab\there \xC3\xA9\n"},
        {"{\"violations\":[" + findings(20) + "]}", "errors: 0  warnings: 0  total: 0\n" + lines(20)},
        {"{\"violations\":[" + findings(25) + "]}",
         "errors: 0  warnings: 0  total: 0\n" + lines(20) + "  \xE2\x80\xA6 5 more\n"},
    };
    for (const auto& c : cases) {
        const auto summary = summarize_check_report(c.report);
        ASSERT_TRUE(summary) << c.report;
        EXPECT_EQ(*summary, c.summary) << c.report;
    }
}

TEST(CheckReportSummary, NothingForBytesThatAreNotOneJsonDocument) {
    for (const std::string report : {"", "not json", "{} {}", "{\"errors\":1", "\"a\xFF\""}) {
        EXPECT_FALSE(summarize_check_report(report)) << report;
    }
}

}  // namespace
}  // namespace tracewell::output

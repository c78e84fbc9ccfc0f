/*
 * Checks how render_report lays out an Error's message and causes, and how with_context nests
 * errors into one chain.
 */
#include "common/error.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace tracewell {
namespace {

TEST(ErrorReport, LaysOutNoneOneAndSeveralCauses) {
    // With no causes the report is the message alone, with no "Caused by:" block.
    EXPECT_EQ(render_report(Error{"no $HOME", {}}), "no $HOME");
    EXPECT_EQ(render_report(Error::with_context("read b.kicad_pcb", Error::system(ENOENT))),
              "read b.kicad_pcb\n\nCaused by:\n    No such file or directory (os error 2)");
    // Two or more causes get zero-based "N: " prefixes; a single cause gets none.
    EXPECT_EQ(render_report(Error{"outer", {"middle", "inner"}}),
              "outer\n\nCaused by:\n    0: middle\n    1: inner");
}

TEST(ErrorReport, IndentsContinuationLinesUnderTheirCause) {
    EXPECT_EQ(render_report(Error{"outer", {"two\nlines"}}), "outer\n\nCaused by:\n    two\n    lines");
    EXPECT_EQ(render_report(Error{"outer", {"a\nb", "c"}}), "outer\n\nCaused by:\n    0: a\n       b\n    1: c");
}

TEST(ErrorReport, ContextKeepsTheWholeChainInOrder) {
    // Each wrap puts the wrapped message in front of its causes, so the outermost context stays
    // the message and the root comes last.
    const Error error = Error::with_context("create gerbers", Error::with_context("inner step", Error{"root", {}}));
    EXPECT_EQ(error.message, "create gerbers");
    EXPECT_EQ(error.causes, (std::vector<std::string>{"inner step", "root"}));
}

}  // namespace
}  // namespace tracewell

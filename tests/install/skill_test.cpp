// `install`: the skill text from the wiki's page listing, the fallback to an
// installed SKILL.md, and the two skip flags.

#include "install/skill.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "process.hpp"
#include "test_server.hpp"

namespace tracewell::testing {
namespace {

namespace fs = std::filesystem;
using install::skill_source_from_listing;

// The recorded target is the whole URL because requests travel through HTTP_PROXY, and a proxy
// receives absolute-form targets.
const std::string kPagesUrl = std::string(TRACEWELL_TEST_WIKI_URL) + "/api/v1/pages";
// Messages skill_source_from_listing fails with, reused by the end-to-end cases below.
const std::string kNoPage = "no app/tracewell page on the wiki";
const std::string kShape = "wiki /api/v1/pages returned unexpected shape";
const std::string kEmpty =
    "wiki page has empty skill_source — publisher needs to run `norvik-wiki page edit --field skill-source`";

// Builds one page object as JSON text; source_member is spliced in verbatim after the type, so it
// starts with a comma or is empty to leave skill_source out, e.g. page("a","app","") gives
// {"slug":"a","type":"app"}.
std::string page(const std::string& slug, const std::string& type, const std::string& source_member) {
    return R"({"slug":")" + slug + R"(","type":")" + type + "\"" + source_member + "}";
}

TEST(PageListing, FindsTheFirstAppPageNamedTracewell) {
    const std::string good = page("tracewell", "app", R"(,"skill_source":"# Skill")");
    // The listing may be an object holding a pages array or a bare array; non-object entries are
    // skipped; a match needs slug exactly "tracewell" and type "app"; the first match decides, so
    // its empty source wins over a later good page; a missing or non-string source counts as
    // empty; JSON escapes are decoded in the result.
    const struct {
        std::string body;
        std::string text_or_error;
    } cases[] = {
        {R"({"pages":[)" + good + "]}", "# Skill"},
        {"[" + good + "]", "# Skill"},
        {R"({"other":1,"pages":["x",42,null,)" + good + "]}", "# Skill"},
        {R"({"pages":{}})", kShape},
        {R"("pages")", kShape},
        {R"({"pages":"[]"})", kShape},
        {R"({"pages":[]})", kNoPage},
        {"[]", kNoPage},
        {"[" + page("tracewell", "lib", R"(,"skill_source":"x")") + "]", kNoPage},
        {"[" + page("Tracewell", "app", R"(,"skill_source":"x")") + "]", kNoPage},
        {R"([{"slug":"tracewell","skill_source":"x"}])", kNoPage},
        {"[" + page("tracewell", "app", R"(,"skill_source":"")") + "," + good + "]", kEmpty},
        {"[" + page("tracewell", "app", "") + "]", kEmpty},
        {"[" + page("tracewell", "app", R"(,"skill_source":7)") + "]", kEmpty},
        {"[" + page("tracewell", "app", R"(,"skill_source":"a\nb \u00e9\t\"q\"")") + "]", "a\nb \xC3\xA9\t\"q\""},
        {"not json", "error decoding response body"},
        {"", "error decoding response body"},
    };
    for (const auto& c : cases) {
        auto result = skill_source_from_listing(c.body);
        // Each case expects the decoded text on success, or the error message on failure.
        EXPECT_EQ(result ? *result : result.error().message, c.text_or_error) << c.body;
    }
}

// Temp tree with a home folder inside; the paths are where install should write, and dir also
// serves as the working folder for every run.
struct Home {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path skill = home / ".claude/skills/tracewell/SKILL.md";
    fs::path completions = home / ".bash_completion.d/tracewell";
    Home() { fs::create_directories(home); }

    // Runs install with the wiki reached through `proxy` (or an address
    // where nothing listens).
    RunResult install(std::vector<std::string> flags, const TestServer* proxy, std::optional<std::string> home_value = {}) {
        // Prepends the subcommand so callers pass only flags.
        flags.insert(flags.begin(), "install");
        // With no server, the fetch fails while connecting, which surfaces as "error sending
        // request for url".
        const std::string proxy_url =
            proxy != nullptr ? proxy->url() : "http://127.0.0.1:" + std::to_string(closed_port());
        // home_value overrides HOME so tests can pass a trailing slash or an empty string; the
        // working folder stays dir, so relative results land inside it.
        return run_tracewell(flags, {.env = {{"HOME", home_value.value_or(home.string())}, {"HTTP_PROXY", proxy_url}},
                                     .cwd = dir.path()});
    }
};

// Answers every request with one matching page; text is spliced in as the raw JSON value, so
// callers pass a quoted JSON string.
Handler listing(std::string text) {
    return [text](const Request&) {
        return Reply::ok(R"({"pages":[{"slug":"tracewell","type":"app","skill_source":)" + text + "}]}");
    };
}

TEST(Install, WritesTheSkillThenTheCompletions) {
    Home h;
    TestServer wiki(listing(R"("# tracewell\nUse it.\n")"));
    const RunResult result = h.install({}, &wiki);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "✓ skill fetched from wiki → " + h.skill.string() + "\n✓ completions at " +
                              h.completions.string() + "\n");
    EXPECT_EQ(read_text(h.skill), "# tracewell\nUse it.\n");
    EXPECT_TRUE(fs::exists(h.completions));
    const auto requests = wiki.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kPagesUrl);
    // Only host and accept are sent, in that order; the GET carries no body headers.
    EXPECT_EQ(requests[0].header_names(), (std::vector<std::string>{"host", "accept"}));
}

TEST(Install, ARefreshReplacesTheWholeSkill) {
    Home h;
    fs::create_directories(h.skill.parent_path());
    // A longer former text checks that the write truncates instead of overwriting in place.
    write_text(h.skill, "a much longer former skill text that must leave no tail");
    TestServer wiki(listing(R"("short")"));
    EXPECT_EQ(h.install({"--skill-only"}, &wiki).status, 0);
    EXPECT_EQ(read_text(h.skill), "short");
}

TEST(Install, WikiFailureKeepsAnInstalledSkill) {
    Home h;
    fs::create_directories(h.skill.parent_path());
    write_text(h.skill, "installed");
    TestServer not_found([](const Request&) { return Reply::with_status(404, "Not Found", "gone"); });
    TestServer server_error([](const Request&) { return Reply::with_status(500, "Oops", "x"); });
    TestServer no_page([](const Request&) { return Reply::ok(R"({"pages":[]})"); });
    const struct {
        const TestServer* wiki;
        std::string reason;
    } cases[] = {
        {nullptr, "error sending request for url (" + kPagesUrl + ")"},
        {&not_found, "HTTP status client error (404 Not Found) for url (" + kPagesUrl + ")"},
        {&server_error, "HTTP status server error (500 Oops) for url (" + kPagesUrl + ")"},
        {&no_page, kNoPage},
    };
    for (const auto& c : cases) {
        // Completions are removed each round, so their return shows the step still runs after a
        // failed fetch.
        fs::remove(h.completions);
        const RunResult result = h.install({}, c.wiki);
        EXPECT_EQ(result.status, 0);
        // With a skill already present, a failed fetch is only a warning line: status stays 0 and
        // the old text is kept.
        EXPECT_EQ(result.err, "! wiki fetch failed (" + c.reason + ") — keeping existing " + h.skill.string() +
                                  "\n✓ completions at " + h.completions.string() + "\n");
        EXPECT_EQ(read_text(h.skill), "installed");
        EXPECT_TRUE(fs::exists(h.completions));
    }
}

TEST(Install, FirstInstallWithoutWikiFailsAndLeavesOnlyTheEmptyFolder) {
    Home h;
    const RunResult result = h.install({}, nullptr);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: could not fetch SKILL.md from wiki and no existing skill to keep: error sending request for url (" +
                  kPagesUrl + ")\n");
    // The skill folder is created before the fetch and stays, empty, after it fails; the
    // completions step never runs.
    EXPECT_TRUE(fs::is_directory(h.skill.parent_path()));
    EXPECT_TRUE(fs::is_empty(h.skill.parent_path()));
    EXPECT_FALSE(fs::exists(h.completions.parent_path()));
}

TEST(Install, ADirectoryAtTheSkillPathCountsAsInstalledButCannotBeWritten) {
    Home h;
    // A directory at the file path counts as an existing skill for the fallback, but writing
    // fetched text into it fails with errno 21, and install stops before completions.
    fs::create_directories(h.skill);
    const RunResult kept = h.install({"--skill-only"}, nullptr);
    EXPECT_EQ(kept.status, 0);
    EXPECT_TRUE(kept.err.starts_with("! wiki fetch failed (")) << kept.err;

    TestServer wiki(listing(R"("text")"));
    const RunResult failed = h.install({}, &wiki);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Error: Is a directory (os error 21)\n");
    EXPECT_FALSE(fs::exists(h.completions));
}

TEST(Install, FlagsChooseTheSteps) {
    TestServer wiki(listing(R"("skill")"));
    {
        Home h;
        const RunResult result = h.install({"--skill-only"}, &wiki);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(fs::exists(h.skill));
        EXPECT_FALSE(fs::exists(h.completions.parent_path()));
    }
    {
        Home h;
        // Counting requests beforehand shows --completions-only never contacts the wiki.
        const std::size_t asked = wiki.requests().size();
        const RunResult result = h.install({"--completions-only"}, &wiki);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "✓ completions at " + h.completions.string() + "\n");
        EXPECT_FALSE(fs::exists(h.home / ".claude"));
        EXPECT_EQ(wiki.requests().size(), asked);
    }
    {
        Home h;
        const std::size_t asked = wiki.requests().size();
        // Both skip flags together do nothing: no output, no files, no request.
        const RunResult result = h.install({"--skill-only", "--completions-only"}, &wiki);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(fs::is_empty(h.home));
        EXPECT_EQ(wiki.requests().size(), asked);
    }
}

TEST(Install, HomeIsRequiredWhateverTheFlags) {
    Home h;
    TestServer wiki(listing(R"("skill")"));
    for (const auto& flags : std::vector<std::vector<std::string>>{{}, {"--skill-only", "--completions-only"}}) {
        std::vector<std::string> args{"install"};
        args.insert(args.end(), flags.begin(), flags.end());
        // HOME is removed from the environment entirely; the check fails before any step and any
        // request, even when both steps are skipped.
        const RunResult result = run_tracewell(args, {.env = {{"HOME", std::nullopt}, {"HTTP_PROXY", wiki.url()}}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Error: no $HOME\n");
    }
    EXPECT_TRUE(wiki.requests().empty());
}

TEST(Install, HomePathsAreJoinedWithoutDoubledSlashes) {
    Home h;
    TestServer wiki(listing(R"("skill")"));
    // A trailing slash in HOME yields the same printed paths as without it.
    const RunResult slash = h.install({}, &wiki, h.home.string() + "/");
    EXPECT_EQ(slash.err, "✓ skill fetched from wiki → " + h.skill.string() + "\n✓ completions at " +
                             h.completions.string() + "\n");

    // An empty HOME puts both files below the working folder.
    const RunResult empty = h.install({}, &wiki, "");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err,
              "✓ skill fetched from wiki → .claude/skills/tracewell/SKILL.md\n"
              "✓ completions at .bash_completion.d/tracewell\n");
    EXPECT_EQ(read_text(h.dir / ".claude/skills/tracewell/SKILL.md"), "skill");
}

}  // namespace
}  // namespace tracewell::testing

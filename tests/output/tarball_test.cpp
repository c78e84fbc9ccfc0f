// Unpacking archives with the real `tar`, and leaving no temporary file.

#include "output/tarball.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "process.hpp"

namespace tracewell::output {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// An archive made by the system tar from (name, content) files.
std::string make_archive(const std::vector<std::pair<std::string, std::string>>& files) {
    TempDir source;
    std::vector<std::string> args{"-cf", (source / "out.tar").string(), "-C", (source / "files").string()};
    for (const auto& [name, content] : files) {
        fs::create_directories((source / "files" / name).parent_path());
        write_text(source / "files" / name, content);
        args.push_back(name);
    }
    const auto result = testing::run_program("/bin/tar", args);
    EXPECT_EQ(result.status, 0) << result.err;
    return read_text(source / "out.tar");
}

// Points TMPDIR at a folder of the test's own, so leftovers can be seen.
class Tarball : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TMPDIR", temporary.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("TMPDIR"); }
    bool temporary_is_empty() const { return fs::is_empty(temporary.path()); }

    TempDir temporary;
    TempDir work;
};

TEST_F(Tarball, CreatesANestedDestinationAndUnpacksIntoIt) {
    const std::string archive = make_archive({{"a.gbr", "A"}, {"sub/b.drl", "B"}});
    const fs::path destination = work / "x/y/z";
    ASSERT_TRUE(extract_tarball(archive, destination));
    EXPECT_EQ(read_text(destination / "a.gbr"), "A");
    EXPECT_EQ(read_text(destination / "sub/b.drl"), "B");
    EXPECT_TRUE(temporary_is_empty());
}

TEST_F(Tarball, KeepsFilesTheArchiveDoesNotNameAndReplacesThoseItDoes) {
    write_text(work / "a.gbr", "old A");
    write_text(work / "mine.txt", "keep me");
    ASSERT_TRUE(extract_tarball(make_archive({{"a.gbr", "new A"}}), work.path()));
    EXPECT_EQ(read_text(work / "a.gbr"), "new A");
    EXPECT_EQ(read_text(work / "mine.txt"), "keep me");
}

TEST_F(Tarball, BrokenArchiveIsTarsExitCodeAndLeavesNoTemporaryFile) {
    auto result = extract_tarball("this is no tar archive at all, just text", work / "out");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "tar exit 2");
    EXPECT_TRUE(result.error().causes.empty());
    EXPECT_TRUE(temporary_is_empty());
}

TEST_F(Tarball, MissingTemporaryFolderFailsAfterTheDestinationIsCreated) {
    const std::string archive = make_archive({{"a.gbr", "A"}});
    ::setenv("TMPDIR", (temporary / "missing").c_str(), 1);
    auto result = extract_tarball(archive, work / "out");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_directory(work / "out"));
}

TEST_F(Tarball, DestinationThatCannotBeCreatedNamesIt) {
    write_text(work / "file", "x");
    auto result = extract_tarball(make_archive({{"a.gbr", "A"}}), work / "file/sub");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "create " + (work / "file/sub").string());
    EXPECT_EQ(result.error().causes, std::vector<std::string>{"Not a directory (os error 20)"});
    EXPECT_TRUE(temporary_is_empty());
}

}  // namespace
}  // namespace tracewell::output

// Unpacking archives with the real `tar`, and leaving no temporary file.

#include "output/tarball.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "process.hpp"
#include "standin_routes.hpp"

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

namespace tracewell::output {
namespace {

// Archives whose members point outside the destination. Unpacking relies on
// GNU tar's defaults here: leading "/" stripped, ".." members refused and
// symbolic links that leave the folder never written through. These pin them.
class HostileArchive : public Tarball {
protected:
    void expect_nothing_outside() {
        EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
        EXPECT_FALSE(std::filesystem::exists(work / "escape"));
    }
    TempDir outside;
};

TEST_F(HostileArchive, AbsoluteNamesLandInsideTheDestination) {
    const std::string target = (outside / "abs.txt").string();
    (void)extract_tarball(testing::make_tar({{target, "x"}}), work / "dest");
    EXPECT_EQ(read_text(work / "dest" / target.substr(1)), "x");
    expect_nothing_outside();
}

TEST_F(HostileArchive, ParentReferencesAreRefused) {
    auto result = extract_tarball(testing::make_tar({{"../escape", "x"}, {"ok.gbr", "fine"}}), work / "dest");
    EXPECT_FALSE(result);
    EXPECT_EQ(read_text(work / "dest/ok.gbr"), "fine");
    expect_nothing_outside();
}

TEST_F(HostileArchive, NothingIsWrittenThroughASymbolicLink) {
    const std::vector<testing::TarEntry> entries{
        {"link", "", '2', outside.path().string()},
        {"link/evil.gbr", "x"},
        {"up", "", '2', "../.."},
        {"up/evil.gbr", "x"},
    };
    (void)extract_tarball(testing::make_tar(entries), work / "dest");
    expect_nothing_outside();
    EXPECT_TRUE(temporary_is_empty());
}

TEST_F(HostileArchive, HardLinksCannotReachFilesOutside) {
    write_text(outside / "precious", "keep");
    const std::vector<testing::TarEntry> entries{
        {"hard", "", '1', (outside / "precious").string()},
    };
    (void)extract_tarball(testing::make_tar(entries), work / "dest");
    write_text(work / "dest/hard", "overwritten");  // harmless when "hard" is no link to outside
    EXPECT_EQ(read_text(outside / "precious"), "keep");
}

}  // namespace
}  // namespace tracewell::output

// The replacing file on the system it was built for: the same cases on
// Linux and, built for Windows, under Wine.
#include "ReplacingFile.h"

#include "Scratch.h"
#include "Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using TestSupport::FromUtf8;
using TestSupport::ReadBytes;
using TestSupport::Utf8;

namespace {

void WriteFile(const fs::path& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

class ReplacingFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Folder.empty()); }
    void TearDown() override {
        // A write-protected file is removed with its folder on every system.
        std::error_code Ignored;
        fs::permissions(Folder / "locked.wav", fs::perms::owner_all, Ignored);
    }

    std::vector<std::string> Entries(const fs::path& In) const {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::directory_iterator(In))
            Names.push_back(Utf8(Entry.path().filename()));
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    TestSupport::TScratch Scratch;
    const fs::path& Folder = Scratch.Folder();
};

TEST_F(ReplacingFileTest, ACommittedFileTakesTheNameAndNothingElseIsLeft) {
    // A new name and an old file, in a folder and under a name outside ASCII.
    const fs::path Sub = Folder / FromUtf8("Felhasználók");
    fs::create_directory(Sub);
    WriteFile(Sub / "old.wav", std::string(5000, 'o'));
    for (const std::string Name : {"próba.wav", "old.wav"}) {
        Files::TReplacingFile File;
        ASSERT_EQ(File.Open(Utf8(Sub / FromUtf8(Name))), "") << Name;
        EXPECT_FALSE(File.Direct());
        ASSERT_EQ(File.Write("new ", 4), "");
        ASSERT_EQ(File.Write(Name.data(), Name.size()), "");
        ASSERT_EQ(File.Commit(), "") << Name;
        EXPECT_EQ(ReadBytes(Sub / FromUtf8(Name)), "new " + Name);
    }
    EXPECT_EQ(Entries(Sub), (std::vector<std::string>{"old.wav", "próba.wav"}));
}

TEST_F(ReplacingFileTest, DroppedWithoutCommitTheOldFileStaysAsItWas) {
    WriteFile(Folder / "old.wav", "old contents");
    for (const std::string Name : {"old.wav", "new.wav"}) {
        Files::TReplacingFile File;
        ASSERT_EQ(File.Open(Utf8(Folder / Name)), "");
        ASSERT_EQ(File.Write("partial", 7), "");
    }
    EXPECT_EQ(ReadBytes(Folder / "old.wav"), "old contents");
    EXPECT_EQ(Entries(Folder), (std::vector<std::string>{"old.wav"}));
}

// What libsndfile does with the file: writes, goes back to the header,
// reads it, and asks for the length and the position.
TEST_F(ReplacingFileTest, SeeksReadsAndKnowsItsLength) {
    Files::TReplacingFile File;
    ASSERT_EQ(File.Open(Utf8(Folder / "out.wav")), "");
    ASSERT_EQ(File.Reserve(1 << 20), "");
    ASSERT_EQ(File.Write("0123456789", 10), "");
    // The reserved room is not part of the file.
    EXPECT_EQ(File.Length(), 10u);
    EXPECT_EQ(File.Position(), 10u);
    ASSERT_EQ(File.Seek(2), "");
    ASSERT_EQ(File.Write("ab", 2), "");
    EXPECT_EQ(File.Position(), 4u);
    ASSERT_EQ(File.Seek(0), "");
    char Back[16] = {};
    std::size_t Read = 0;
    ASSERT_EQ(File.Read(Back, sizeof Back, &Read), "");
    EXPECT_EQ(std::string(Back, Read), "01ab456789");
    ASSERT_EQ(File.Commit(), "");
    EXPECT_EQ(fs::file_size(Folder / "out.wav"), 10u);
    EXPECT_EQ(ReadBytes(Folder / "out.wav"), "01ab456789");
}

TEST_F(ReplacingFileTest, AFolderOrAnEmptyNameIsRefused) {
    fs::create_directory(Folder / "sub.wav");
    for (const fs::path& Target : {Folder / "sub.wav", fs::path()}) {
        Files::TReplacingFile File;
        EXPECT_NE(File.Open(Utf8(Target)), "") << Target;
    }
    EXPECT_EQ(Entries(Folder), (std::vector<std::string>{"sub.wav"}));
    EXPECT_TRUE(fs::is_empty(Folder / "sub.wav"));
}

// Moving over a file needs only the folder's permission; the file's own
// protection must hold too.
TEST_F(ReplacingFileTest, AWriteProtectedFileIsRefusedAndKept) {
    const fs::path Locked = Folder / "locked.wav";
    WriteFile(Locked, "locked");
    fs::permissions(Locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (std::ofstream(Locked, std::ios::app))
        GTEST_SKIP() << "this user writes write-protected files (the export tests check this "
                        "as an ordinary user)";
    Files::TReplacingFile File;
    EXPECT_NE(File.Open(Utf8(Locked)), "");
    EXPECT_EQ(ReadBytes(Locked), "locked");
    EXPECT_EQ(Entries(Folder), (std::vector<std::string>{"locked.wav"}));
}

TEST(FileNames, FolderAndBaseOfAPath) {
    struct TRow {
        const char* Path;
        const char* Folder;
        const char* Base;
    };
    for (const TRow& Row : {TRow{"a/b/c.wav", "a/b", "c.wav"}, TRow{"c.wav", ".", "c.wav"},
                            TRow{"/c.wav", "/", "c.wav"}, TRow{"a/", "a", ""}}) {
        EXPECT_EQ(Files::DirectoryOf(Row.Path), Row.Folder) << Row.Path;
        EXPECT_EQ(Files::BaseOf(Row.Path), Row.Base) << Row.Path;
    }
}

} // namespace

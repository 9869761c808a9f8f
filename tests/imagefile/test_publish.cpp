// The one way files are written: hidden beside the target until whole,
// then published under its name, replacing a regular file only when asked.
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "imagefile/publish.h"
#include "support/oddfiles.h"
#include "support/tempdir.h"

namespace {

std::vector<std::string> Names(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A hidden file beside the target with the given bytes.
void MakeHidden(const std::string& target, const std::string& bytes, HiddenFile* pFile)
{
    ASSERT_TRUE(CreateHiddenFile(target.c_str(), 0, nullptr, pFile));
    ULONG cbDone = 0;
    ASSERT_EQ(DosWrite(pFile->hf, bytes.data(), static_cast<ULONG>(bytes.size()), &cbDone), NO_ERROR);
}

// Devices are never made by a test: the decision is asked about the kind
// that lstat would report for one.
TEST(Publish, OnlyARegularFileMayBeReplaced)
{
    struct {
        mode_t mode;
        const char* why;
    } const cases[] = {
        {S_IFREG | 0644, nullptr},
        {S_IFDIR | 0755, "is a directory"},
        {S_IFLNK | 0777, "is a symbolic link"},
        {S_IFIFO | 0600, "is a FIFO"},
        {S_IFSOCK | 0755, "is a socket"},
        {S_IFCHR | 0666, "is a device"},  // /dev/null, a terminal
        {S_IFBLK | 0660, "is a device"},  // a disk
    };
    for (const auto& c : cases) {
        const PCSZ pszWhy = ReplaceRefusalOfMode(c.mode);
        if (!c.why) {
            EXPECT_EQ(pszWhy, nullptr) << std::oct << c.mode;
        } else {
            EXPECT_STREQ(pszWhy, c.why) << std::oct << c.mode;
        }
    }
}

// Until it is published the file has a hidden name in the target's
// directory, and nothing has the target's name; closed unpublished, it
// is gone.
TEST(Publish, AFileIsHiddenBesideItsTargetUntilPublished)
{
    for (const bool fPublish : {true, false}) {
        TempDir dir;
        const std::string target = dir.File("out.png");
        HiddenFile file;
        MakeHidden(target, "whole", &file);
        const std::vector<std::string> names = Names(dir);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0][0], '.') << names[0];
        EXPECT_NE(names[0], "out.png");
        if (fPublish) {
            EXPECT_EQ(PublishHiddenFile(&file, target.c_str(), Replace::Never), SaveOutcome::Saved);
        }
        EXPECT_TRUE(CloseHiddenFile(&file));
        EXPECT_EQ(Names(dir), fPublish ? std::vector<std::string>{"out.png"} : std::vector<std::string>{});
        if (fPublish) {
            EXPECT_EQ(ReadFileBytes(target), "whole");
        }
    }
}

// An existing name: kept unless replacing was asked for, and then replaced
// only when it is a regular file; the new file is not left behind.
TEST(Publish, AnExistingNameIsReplacedOnlyWhenAskedAndOnlyIfARegularFile)
{
    for (const Replace replace : {Replace::Never, Replace::RegularFile}) {
        TempDir dir;
        const std::string target = dir.File("out.bmp");
        WriteFileBytes(target, "old");
        HiddenFile file;
        MakeHidden(target, "new", &file);
        const SaveOutcome expected = replace == Replace::Never ? SaveOutcome::NameTaken : SaveOutcome::Saved;
        EXPECT_EQ(PublishHiddenFile(&file, target.c_str(), replace), expected);
        CloseHiddenFile(&file);
        EXPECT_EQ(ReadFileBytes(target), replace == Replace::Never ? "old" : "new");
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bmp"});
    }
    for (const OddFile kind : ODD_FILES) {
        SCOPED_TRACE(OddFileName(kind));
        TempDir dir;
        const std::string target = dir.File("out.bmp"), linked = dir.File("linked.bmp");
        WriteFileBytes(linked, "linked");
        ASSERT_TRUE(MakeOddFile(kind, target, linked));
        HiddenFile file;
        MakeHidden(target, "new", &file);
        EXPECT_EQ(PublishHiddenFile(&file, target.c_str(), Replace::RegularFile), SaveOutcome::NotAFile);
        CloseHiddenFile(&file);
        EXPECT_TRUE(IsOddFile(kind, target));
        EXPECT_EQ(ReadFileBytes(linked), "linked") << "what a link names is not written either";
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"linked.bmp", "out.bmp"}));
    }
}

// Hidden names that killed processes of the same id left (their files stay
// as they are) are passed over.
TEST(Publish, LeftoversOfAKilledProcessNeverBlockANewFile)
{
    TempDir dir;
    constexpr int LEFTOVERS = 50;
    for (int n = 0; n < LEFTOVERS; ++n)
        WriteFileBytes(dir.File(".zentolo-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".part"), "left");
    const std::string target = dir.File("Fract1.bmp");
    HiddenFile file;
    MakeHidden(target, "new", &file);
    EXPECT_EQ(PublishHiddenFileNumbered(&file, dir.File("Fract%d.bmp").c_str(), 1), SaveOutcome::Saved);
    EXPECT_TRUE(CloseHiddenFile(&file));
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(Names(dir).size(), LEFTOVERS + 1u) << "the leftovers stay";
}

}  // namespace

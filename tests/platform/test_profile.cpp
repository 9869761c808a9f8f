// Profiles: values by application and key, tolerant reading, atomic
// replacement that keeps what it does not understand.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/pm.h"
#include "support/tempdir.h"

namespace {

LONG Query(HINI hini, PCSZ app, PCSZ key, LONG fallback, ULONG* pcb = nullptr)
{
    LONG value = fallback;
    ULONG cb = sizeof value;
    if (!PrfQueryProfileData(hini, app, key, &value, &cb))
        return fallback;
    if (pcb)
        *pcb = cb;
    return value;
}

TEST(Profile, AProfileThatDoesNotExistIsCreatedByTheFirstWrite)
{
    TempDir dir;
    const std::string path = dir.File("ZENTOLO.INI");
    HINI hini = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    EXPECT_EQ(Query(hini, "Window", "sizex", -1), -1);
    const LONG width = 500;
    ASSERT_TRUE(PrfWriteProfileData(hini, "Window", "sizex", &width, sizeof width));
    EXPECT_EQ(Query(hini, "Window", "sizex", -1), 500);
    PrfCloseProfile(hini);
    EXPECT_EQ(ReadFileBytes(path), "[Window]\nsizex=f4010000\n");
    const mode_t mask = umask(0);
    umask(mask);
    const auto perms = std::filesystem::status(path).permissions();
    EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0666 & ~mask) << "not the temporary file's private mode";
}

TEST(Profile, ReadingIsTolerantAndWritingKeepsUnknownLines)
{
    TempDir dir;
    const std::string path = dir.File("p.ini");
    WriteFileBytes(path,
                   "; a comment of the user's\r\n"
                   "[color]\n"
                   "mode=03000000\n"
                   "seed=zz\n"          // damaged: ignored
                   "change=0f00\n"      // two bytes
                   "something else\n"
                   "[Other]\n"
                   "mode=09000000\n");
    HINI hini = PrfOpenProfile(0, path.c_str());
    EXPECT_EQ(Query(hini, "color", "mode", -1), 3);
    EXPECT_EQ(Query(hini, "color", "seed", -1), -1);
    ULONG cb = 0;
    Query(hini, "color", "change", -1, &cb);
    EXPECT_EQ(cb, 2u) << "the length comes back as stored";
    EXPECT_EQ(Query(hini, "Other", "mode", -1), 9) << "applications are separate";
    const LONG seed = 7;
    ASSERT_TRUE(PrfWriteProfileData(hini, "color", "seed", &seed, sizeof seed));
    ASSERT_TRUE(PrfWriteProfileData(hini, "misc", "prop", &seed, sizeof seed));
    PrfCloseProfile(hini);
    const std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find("; a comment of the user's"), std::string::npos);
    EXPECT_NE(text.find("something else"), std::string::npos);
    EXPECT_NE(text.find("seed=07000000"), std::string::npos);
    EXPECT_EQ(text.find("seed=zz"), std::string::npos) << "the damaged value is replaced";
    EXPECT_NE(text.find("[misc]\nprop=07000000"), std::string::npos);
    std::error_code ec;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file is left";
}

TEST(Profile, AWriteThatCannotReplaceTheFileLeavesItAsItWas)
{
    TempDir dir;
    HINI hini = PrfOpenProfile(0, dir.File("no/such/dir/ZENTOLO.INI").c_str());
    const LONG v = 1;
    EXPECT_FALSE(PrfWriteProfileData(hini, "Window", "sizex", &v, sizeof v));
    EXPECT_FALSE(PrfWriteProfileData(hini, "bad]name", "k", &v, sizeof v)) << "names cannot break the file";
    PrfCloseProfile(hini);
    EXPECT_EQ(PrfOpenProfile(0, ""), NULLHANDLE);
}

}  // namespace

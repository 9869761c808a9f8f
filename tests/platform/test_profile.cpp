// Profiles: values by application and key, tolerant reading, atomic
// replacement that keeps what it does not understand.
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pm.h"
#include "support/tempdir.h"

namespace {

// Reads one value as a LONG. A missing key, a damaged value and one longer than four bytes all
// come back as the fallback, so callers pass a number the file does not hold, here -1. The length
// reaches pcb only when the query succeeds.
LONG Query(HINI hini, PCSZ app, PCSZ key, LONG fallback, ULONG* pcb = nullptr)
{
    LONG value = fallback;
    // Goes in as the room in the buffer and comes back as the length of the stored value.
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
    // Opening a path with no file behind it still yields a handle; the query below then finds
    // nothing and gives the fallback.
    HINI hini = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(hini, NULLHANDLE);
    EXPECT_EQ(Query(hini, "Window", "sizex", -1), -1);
    const LONG width = 500;
    ASSERT_TRUE(PrfWriteProfileData(hini, "Window", "sizex", &width, sizeof width));
    EXPECT_EQ(Query(hini, "Window", "sizex", -1), 500);
    PrfCloseProfile(hini);
    // Values are stored as hex digits of their bytes in memory order: 500 is 0x1F4, so the four
    // little-endian bytes are f4 01 00 00.
    EXPECT_EQ(ReadFileBytes(path), "[Window]\nsizex=f4010000\n");
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the file must have mode 0644.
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
    // The returned number is of no interest here, since two stored bytes do not fill a LONG; only
    // the length is checked.
    Query(hini, "color", "change", -1, &cb);
    EXPECT_EQ(cb, 2u) << "the length comes back as stored";
    EXPECT_EQ(Query(hini, "Other", "mode", -1), 9) << "applications are separate";
    const LONG seed = 7;
    // The first write replaces a line within an existing section, the second has to add both the
    // section and the key.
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
    // Counts the directory's entries: p.ini must be the only one after two writes.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file is left";
}

TEST(Profile, AWriteThatCannotReplaceTheFileLeavesItAsItWas)
{
    TempDir dir;
    // The parent directories are missing too. That does not stop the open from giving a handle; it
    // is the write that reports the failure.
    HINI hini = PrfOpenProfile(0, dir.File("no/such/dir/ZENTOLO.INI").c_str());
    const LONG v = 1;
    EXPECT_FALSE(PrfWriteProfileData(hini, "Window", "sizex", &v, sizeof v));
    EXPECT_FALSE(PrfWriteProfileData(hini, "bad]name", "k", &v, sizeof v)) << "names cannot break the file";
    PrfCloseProfile(hini);
    // An empty path, unlike one that merely leads nowhere, is refused by the open itself.
    EXPECT_EQ(PrfOpenProfile(0, ""), NULLHANDLE);
}

TEST(Profile, AWriteLeavesEveryOtherLineAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("p.ini");
    // The mode's value ends in a stray CR: damaged before the write and after.
    WriteFileBytes(path, "[color]\r\nmode=01000000\r\r\nseed=07000000\r\n; note\n[misc]\nprop=00000000");
    HINI hini = PrfOpenProfile(0, path.c_str());
    const LONG seed = 8;
    ASSERT_TRUE(PrfWriteProfileData(hini, "color", "seed", &seed, sizeof seed));
    PrfCloseProfile(hini);
    // Only the seed line changes, and it now ends in a plain LF instead of CR LF. The other lines
    // keep their own endings, stray CR included, and the last line, which had no line end, gains
    // one.
    EXPECT_EQ(ReadFileBytes(path), "[color]\r\nmode=01000000\r\r\nseed=08000000\n; note\n[misc]\nprop=00000000\n");
    hini = PrfOpenProfile(0, path.c_str());
    // One CR belongs to the line end; the second stays in the value, is no hex digit, and so makes
    // the mode unreadable.
    EXPECT_EQ(Query(hini, "color", "mode", -1), -1);
    EXPECT_EQ(Query(hini, "misc", "prop", -1), 0);
    PrfCloseProfile(hini);
}

TEST(Profile, TheFileIsReadOnceWhenTheProfileIsOpened)
{
    TempDir dir;
    const std::string path = dir.File("p.ini");
    WriteFileBytes(path, "[color]\nseed=07000000\nmode=01000000\n");
    HINI hini = PrfOpenProfile(0, path.c_str());
    EXPECT_EQ(Query(hini, "color", "seed", -1), 7);
    // Changes the file behind the open handle. The mode has not been asked for yet, so a reader
    // that fetched each key on first use would return 2 below.
    WriteFileBytes(path, "[color]\nseed=08000000\nmode=02000000\n");
    EXPECT_EQ(Query(hini, "color", "mode", -1), 1) << "the key is not looked up in the file again";
    PrfCloseProfile(hini);
}

// Each case holds a valid seed in a file the reader must not use: the
// query finds nothing, and a write leaves the thing as it was.
TEST(Profile, OnlyARegularFileOfProfileSizeIsRead)
{
    TempDir dir;
    const std::string valid = "[color]\nseed=07000000\n";
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = dir.File("link.ini");
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string large = dir.File("large.ini");
    // Blank lines pad the file to one byte over 64 KiB: 22 bytes of text and 65515 line ends make
    // 65537. The largest file below has one line end fewer and is still read.
    WriteFileBytes(large, valid + std::string(64 * 1024 - valid.size() + 1, '\n'));
    const std::string directory = dir.File("dir.ini");
    std::filesystem::create_directory(directory);
    const std::string largest = dir.File("largest.ini");
    WriteFileBytes(largest, valid + std::string(64 * 1024 - valid.size(), '\n'));

    struct {
        std::string path;
        bool fRead;
    } const table[] = {{fifo, false}, {linkToFifo, false}, {large, false}, {directory, false}, {largest, true}};
    for (const auto& t : table) {
        // Runs on a thread of its own so that the wait below can time out if the open or the write
        // blocks in the pipe.
        auto run = std::async(std::launch::async, [&] {
            HINI hini = PrfOpenProfile(0, t.path.c_str());
            const LONG seed = Query(hini, "color", "seed", -1);
            const LONG v = 1;
            const BOOL fWritten = PrfWriteProfileData(hini, "misc", "prop", &v, sizeof v);
            PrfCloseProfile(hini);
            return std::pair(seed, fWritten);
        });
        // A reader blocked in the pipe is set free by a writer coming and
        // going, so that a failure ends the test instead of hanging it.
        if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << t.path << " blocks the reader";
            // Opening the pipe for writing without blocking fails while nobody reads it, and the
            // close of -1 then does nothing. It is repeated until the task ends, because the task
            // may block more than once. Leaving early would not help: the future's destructor
            // waits for the task as well.
            while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
                close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        const auto [seed, fWritten] = run.get();
        EXPECT_EQ(seed, t.fRead ? 7 : -1) << t.path;
        EXPECT_EQ(fWritten, t.fRead ? TRUE : FALSE) << t.path;
    }
    struct stat st;
    // lstat looks at the link itself, where stat would follow it to the pipe. A write that renamed
    // a new file over the path would have turned the link into a regular file.
    ASSERT_EQ(lstat(linkToFifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is not replaced";
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(ReadFileBytes(large).size(), 64u * 1024 + 1) << "a file too large is not replaced";
    EXPECT_TRUE(std::filesystem::is_directory(directory));
}

// Later lines of a key count only when they are valid; values are whole
// or absent, never cut to the caller's buffer.
TEST(Profile, DuplicatesAndLengthsOfValues)
{
    // 2040 digits after the eight of 09000000 make 2048, exactly 1024 bytes; the 00 that the
    // over-long case appends makes it 1025.
    const std::string longest = std::string(2 * 1024 - 8, '0');  // 1 KiB with the 4 bytes before it
    // The value and cb columns hold what the caller's variables contain afterwards, also on
    // failure: a value of eight bytes leaves the LONG at -1 but reports 8 as its length.
    struct {
        const char* pszCase;
        std::string text;
        BOOL fFound;
        LONG value;
        ULONG cb;
    } const table[] = {
        {"later damaged duplicate", "seed=07000000\nseed=0800zz00\n", TRUE, 7, 4},
        {"later odd duplicate", "seed=07000000\nseed=080\n", TRUE, 7, 4},
        {"later valid duplicate", "seed=07000000\nseed=08000000\n", TRUE, 8, 4},
        {"later over-long duplicate", "seed=07000000\nseed=09000000" + longest + "00\n", TRUE, 7, 4},
        {"longer than the buffer", "seed=0700000001000000\n", FALSE, -1, 8},
        {"upper-case digits", "seed=0A0B0C0D\n", TRUE, 0x0d0c0b0a, 4},
    };
    for (const auto& t : table) {
        TempDir dir;
        const std::string path = dir.File("p.ini");
        WriteFileBytes(path, "[color]\n" + t.text);
        HINI hini = PrfOpenProfile(0, path.c_str());
        // Calls the profile function directly, since Query would hide the length reported by a
        // failed call.
        LONG value = -1;
        ULONG cb = sizeof value;
        EXPECT_EQ(PrfQueryProfileData(hini, "color", "seed", &value, &cb), t.fFound) << t.pszCase;
        EXPECT_EQ(value, t.value) << t.pszCase;
        EXPECT_EQ(cb, t.cb) << t.pszCase;
        PrfCloseProfile(hini);
    }
    // The longest value is 1 KiB; one byte more is damaged.
    for (const size_t cbValue : {size_t{1024}, size_t{1025}}) {
        TempDir dir;
        const std::string path = dir.File("p.ini");
        WriteFileBytes(path, "[big]\nv=" + std::string(2 * cbValue, 'f') + "\n");
        HINI hini = PrfOpenProfile(0, path.c_str());
        // Larger than both values, so a refusal can only come from the limit on a value's length
        // and not from lack of room.
        std::vector<BYTE> buffer(4096);
        ULONG cb = static_cast<ULONG>(buffer.size());
        EXPECT_EQ(PrfQueryProfileData(hini, "big", "v", buffer.data(), &cb), cbValue <= 1024 ? TRUE : FALSE)
            << cbValue;
        PrfCloseProfile(hini);
    }
}

}  // namespace

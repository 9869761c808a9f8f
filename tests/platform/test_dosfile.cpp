// Files with extended attributes: the exclusive create with its attribute
// and size, the attribute query, and what is refused; moves that never
// replace, and what the signals of the end leave.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <thread>
#include <gtest/gtest.h>

#include "platform/pm.h"
#include "support/tempdir.h"

namespace {

// These tests drive the Dos* file calls against a fresh temporary directory and check the outcome
// through plain system calls and support helpers. Two helpers pack and unpack the byte layout of
// attribute lists, so a test can hand an attribute to DosOpen or fetch one with DosQueryFileInfo.
// The tests on signals, exit and limits fork first: the child calls DosSetExitSignals, creates
// files and ends, and the parent waits for it before it looks at its status or at the directory.
// The flag sets below separate an exclusive create from a read of an existing file.
constexpr ULONG CREATE_FLAGS = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
constexpr ULONG CREATE_MODE = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;
// The mirror image of the create flags: an existing file is opened and a missing one is an error,
// so a read cannot bring a file into being.
constexpr ULONG READ_FLAGS = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
constexpr ULONG READ_MODE = OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

// An FEA2LIST with one attribute, built byte by byte.
std::vector<BYTE> OneAttribute(const std::string& name, const std::string& value)
{
    // Four bytes of list length, eight of entry head, the name with its terminating zero, then the
    // value. For "Test.Attr" and "hello" that is 4 + 8 + 9 + 1 + 5 = 27 bytes, with the value at
    // offset 22. The zero fill also leaves the next-entry offset at 0, which marks the entry as
    // the last one.
    std::vector<BYTE> list(4 + 8 + name.size() + 1 + value.size(), 0);
    const ULONG cb = static_cast<ULONG>(list.size());
    std::memcpy(list.data(), &cb, 4);
    // The name length has one byte and the value length two, low byte first, so a name may have at
    // most 255 bytes and a value 65535. A value of 60000 bytes is stored as 0x60, 0xEA.
    list[9] = static_cast<BYTE>(name.size());
    list[10] = static_cast<BYTE>(value.size());
    list[11] = static_cast<BYTE>(value.size() >> 8);
    // The count includes the terminating zero, though the length byte at offset 9 does not; the
    // value starts behind that zero.
    std::memcpy(list.data() + 12, name.c_str(), name.size() + 1);
    std::memcpy(list.data() + 12 + name.size() + 1, value.data(), value.size());
    return list;
}

// Queries one attribute into a receiving list of cbRoom bytes.
APIRET QueryOne(HFILE hf, const std::string& name, ULONG cbRoom, std::string* pValue)
{
    // The request entry has no flag byte or value length, so its name length is at offset 8 and
    // the name at 9, one and three bytes earlier than in the answer.
    std::vector<BYTE> gea(4 + 5 + name.size() + 1, 0), fea(cbRoom, 0);
    const ULONG cbGea = static_cast<ULONG>(gea.size());
    std::memcpy(gea.data(), &cbGea, 4);
    gea[8] = static_cast<BYTE>(name.size());
    std::memcpy(gea.data() + 9, name.c_str(), name.size() + 1);
    // The receiving list must announce its own capacity in its first four bytes before the query,
    // so cbRoom has to be at least 4.
    std::memcpy(fea.data(), &cbRoom, 4);
    EAOP2 eaop{reinterpret_cast<GEA2LIST*>(gea.data()), reinterpret_cast<FEA2LIST*>(fea.data()), 0};
    APIRET rc = DosQueryFileInfo(hf, FIL_QUERYEASFROMLIST, &eaop, sizeof eaop);
    // On failure *pValue keeps what it had. On success the value is found from the name length in
    // the answer, and an absent attribute comes out as a length of 0, thus as an empty string.
    if (rc == NO_ERROR) {
        const size_t cbValue = fea[10] | fea[11] << 8;
        pValue->assign(reinterpret_cast<const char*>(fea.data()) + 12 + fea[9] + 1, cbValue);
    }
    return rc;
}

TEST(DosFile, ExclusiveCreateAttachesTheAttributeAndSetsTheSize)
{
    TempDir dir;
    const std::string path = dir.File("a.bin");
    auto list = OneAttribute("Test.Attr", "hello");
    EAOP2 eaop{nullptr, reinterpret_cast<FEA2LIST*>(list.data()), 0};
    HFILE hf;
    ULONG action;
    ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 1000, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, &eaop), NO_ERROR);
    EXPECT_EQ(action, FILE_CREATED);
    ULONG written;
    EXPECT_EQ(DosWrite(hf, "xyz", 3, &written), NO_ERROR);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(DosClose(hf), NO_ERROR);

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The size given at the create stands: writing three bytes fills the start of the file and
    // does not shorten it to 3.
    EXPECT_EQ(st.st_size, 1000);
    std::string value;
    ASSERT_TRUE(GetAttribute(path, "Test.Attr", &value)) << "a real extended attribute in the user namespace";
    EXPECT_EQ(value, "hello");
}

TEST(DosFile, ATakenNameIsRefusedWithOpenFailedAndLeftAlone)
{
    TempDir dir;
    const std::string path = dir.File("taken.bin");
    WriteFileBytes(path, "keep me");
    HFILE hf;
    ULONG action;
    // The create passes a size of 10, so the unchanged content below also shows that the refused
    // call did not resize the existing file.
    EXPECT_EQ(DosOpen(path.c_str(), &hf, &action, 10, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr),
              ERROR_OPEN_FAILED);
    EXPECT_EQ(ReadFileBytes(path), "keep me");
}

TEST(DosFile, ACreateWhoseAttributeCannotBeAttachedLeavesNoFile)
{
    TempDir dir;
    const std::string path = dir.File("big.bin");
    // No file system here takes a 60000-byte attribute value.
    auto list = OneAttribute("Test.Big", std::string(60000, 'x'));
    EAOP2 eaop{nullptr, reinterpret_cast<FEA2LIST*>(list.data()), 0};
    HFILE hf;
    ULONG action;
    APIRET rc = DosOpen(path.c_str(), &hf, &action, 10, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, &eaop);
    // Two checks, because a caller that tries the next number on a taken name would go on counting
    // if this failure had the same code.
    EXPECT_NE(rc, NO_ERROR);
    EXPECT_NE(rc, ERROR_OPEN_FAILED) << "that code means the name is taken";
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DosFile, CreateInAMissingDirectoryIsNotMistakenForATakenName)
{
    TempDir dir;
    HFILE hf;
    ULONG action;
    APIRET rc = DosOpen(dir.File("no/such/dir.bin").c_str(), &hf, &action, 10, FILE_NORMAL, CREATE_FLAGS,
                        CREATE_MODE, nullptr);
    EXPECT_NE(rc, NO_ERROR);
    EXPECT_NE(rc, ERROR_OPEN_FAILED);
    // The return code only rules out a taken name; the system's own error tells that the path was
    // missing.
    EXPECT_EQ(DosLastSystemError(), ENOENT);
}

// One attribute query: what the file carries, how much room the caller offers, and what must come
// back. cbAnswer is compared only when rc is NO_ERROR.
struct QueryCase {
    const char* name;
    size_t cbValue;  // SIZE_MAX: no attribute at all
    ULONG cbRoom;
    APIRET rc;
    size_t cbAnswer;
};

class AttributeQuery : public testing::TestWithParam<QueryCase> {};

// The attribute is set from outside the Dos* calls, so the query is tested on its own. Absent and
// empty both succeed with 0 bytes; a caller cannot tell them apart by the value. With room for 64
// bytes, 64 - 19 = 45 is the longest value that fits, and 46 overflows.
TEST_P(AttributeQuery, AnswersWithTheValueOrItsAbsence)
{
    const QueryCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("q.bin");
    WriteFileBytes(path, "data");
    if (c.cbValue != SIZE_MAX)
        SetAttribute(path, "Q.Name", std::string(c.cbValue, 'v'));
    HFILE hf;
    ULONG action;
    ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, 0, READ_FLAGS, READ_MODE, nullptr), NO_ERROR);
    std::string value;
    EXPECT_EQ(QueryOne(hf, "Q.Name", c.cbRoom, &value), c.rc);
    if (c.rc == NO_ERROR) {
        EXPECT_EQ(value.size(), c.cbAnswer);
    }
    DosClose(hf);
}

// The receiving list has 4 + 8 + 6 + 1 = 19 bytes of head before the value.
INSTANTIATE_TEST_SUITE_P(Cases, AttributeQuery,
                         testing::Values(QueryCase{"absent", SIZE_MAX, 64, NO_ERROR, 0},
                                         QueryCase{"fits", 40, 64, NO_ERROR, 40},
                                         QueryCase{"fitsExactly", 45, 64, NO_ERROR, 45},
                                         QueryCase{"tooLong", 46, 64, ERROR_BUFFER_OVERFLOW, 0},
                                         QueryCase{"empty", 0, 64, NO_ERROR, 0}),
                         [](const auto& tpi) { return std::string(tpi.param.name); });

TEST(DosFile, ReadingRefusesWhatIsNoRegularFile)
{
    TempDir dir;
    HFILE hf;
    ULONG action;
    EXPECT_NE(DosOpen(dir.Path().c_str(), &hf, &action, 0, 0, READ_FLAGS, READ_MODE, nullptr), NO_ERROR);
    const std::string fifo = dir.File("fifo");
    // Nobody opens the writing end, so a plain blocking open for reading would hang here; the call
    // has to return with an error instead.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(DosOpen(fifo.c_str(), &hf, &action, 0, 0, READ_FLAGS, READ_MODE, nullptr), NO_ERROR)
        << "a FIFO would block the reader";
    EXPECT_EQ(DosOpen(dir.File("missing").c_str(), &hf, &action, 0, 0, READ_FLAGS, READ_MODE, nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST(DosFile, ReadStopsAtTheEndOfTheFileAndReportsTheCount)
{
    TempDir dir;
    const std::string path = dir.File("short.bin");
    WriteFileBytes(path, "abc");
    HFILE hf;
    ULONG action;
    ASSERT_EQ(DosOpen(path.c_str(), &hf, &action, 0, 0, READ_FLAGS, READ_MODE, nullptr), NO_ERROR);
    char buf[10];
    // A start value that no read of this file could give, so a count left unset does not pass for
    // a right one.
    ULONG got = 99;
    EXPECT_EQ(DosRead(hf, buf, sizeof buf, &got), NO_ERROR);
    EXPECT_EQ(got, 3u);
    // The size query follows the read on the same handle: it reports the length of the file, not
    // what is left to read.
    FILESTATUS3 fs;
    EXPECT_EQ(DosQueryFileInfo(hf, FIL_STANDARD, &fs, sizeof fs), NO_ERROR);
    EXPECT_EQ(fs.cbFile, 3u);
    DosClose(hf);
}

}  // namespace

namespace {

// A move never replaces: whatever has the new name (a file, even a
// symbolic link to nothing) stays, and the old name stays too.
TEST(DosFile, AMoveNeverReplacesWhatHasTheNewName)
{
    struct {
        const char* name;
        int target;  // 0 nothing, 1 a file, 2 a dangling link
        APIRET rc;
    } const cases[] = {
        {"free name", 0, NO_ERROR},
        {"a file", 1, ERROR_ALREADY_EXISTS},
        {"a dangling link", 2, ERROR_ALREADY_EXISTS},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string from = dir.File("from"), to = dir.File("to");
        WriteFileBytes(from, "new");
        if (c.target == 1)
            WriteFileBytes(to, "old");
        if (c.target == 2) {
            // The link's target is not created, so a check for the new name that follows links
            // would take it for free.
            ASSERT_EQ(symlink(dir.File("nowhere").c_str(), to.c_str()), 0);
        }
        EXPECT_EQ(DosMove(from.c_str(), to.c_str()), c.rc) << c.name;
        if (c.rc == NO_ERROR) {
            EXPECT_EQ(ReadFileBytes(to), "new");
            EXPECT_FALSE(std::filesystem::exists(from)) << "the old name is gone";
        } else {
            // A refused move must leave both sides as they were. The link is tested with
            // is_symlink because exists would follow it and answer false.
            EXPECT_EQ(ReadFileBytes(from), "new") << c.name;
            if (c.target == 1)
                EXPECT_EQ(ReadFileBytes(to), "old");
            else
                EXPECT_TRUE(std::filesystem::is_symlink(to));
        }
    }
}

// In a child process: files in the making, a closed one and one moved
// while open; then the signal. What the child leaves is its answer.
int ChildEndedBy(int sig, bool fIgnoredBefore, const TempDir& dir)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // This has to come before DosSetExitSignals, which is to find the signal already ignored,
        // as under nohup.
        if (fIgnoredBefore)
            signal(sig, SIG_IGN);
        DosSetExitSignals();
        HFILE hfMaking, hfClosed, hfMoved;
        ULONG action;
        DosOpen(dir.File("making").c_str(), &hfMaking, &action, 100, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        DosOpen(dir.File("closed").c_str(), &hfClosed, &action, 100, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        DosClose(hfClosed);
        DosOpen(dir.File("temp").c_str(), &hfMoved, &action, 100, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        // The handle stays open, so only the move takes this file out of the making.
        DosMove(dir.File("temp").c_str(), dir.File("moved").c_str());
        // The directory may change; the files are still found.
        if (chdir("/") != 0)
            _exit(3);
        // Control passes this line only if the signal is ignored; then the child ends with code 0.
        raise(sig);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(DosFile, AnEndingSignalRemovesTheFilesInTheMakingFirst)
{
    struct {
        int sig;
        bool fIgnoredBefore;
    } const cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string what = std::string(strsignal(c.sig)) + (c.fIgnoredBefore ? ", ignored before" : "");
        if (c.fIgnoredBefore) {
            EXPECT_EQ(ChildEndedBy(c.sig, true, dir), 0) << what << ": an ignored signal stays ignored";
            // Here the file stays: the signal did nothing, and _exit skips the handlers that would
            // remove it at a normal exit.
            EXPECT_TRUE(std::filesystem::exists(dir.File("making"))) << what;
            continue;
        }
        EXPECT_EQ(ChildEndedBy(c.sig, false, dir), c.sig) << what << ": the process ends as the signal says";
        EXPECT_FALSE(std::filesystem::exists(dir.File("making"))) << what;
        EXPECT_TRUE(std::filesystem::exists(dir.File("closed"))) << what;
        EXPECT_TRUE(std::filesystem::exists(dir.File("moved"))) << what << ": moved is no longer in the making";
    }
}

// A library that gives up and calls exit() (the parallel runtime that
// cannot start its threads) takes the files in the making with it, and
// leaves the others.
TEST(DosFile, AnExitRemovesTheFilesInTheMakingToo)
{
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        DosSetExitSignals();
        HFILE hfMaking, hfClosed, hfMoved;
        ULONG action;
        DosOpen(dir.File("making").c_str(), &hfMaking, &action, 100, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        DosOpen(dir.File("closed").c_str(), &hfClosed, &action, 100, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        DosClose(hfClosed);
        DosOpen(dir.File("temp").c_str(), &hfMoved, &action, 100, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        DosMove(dir.File("temp").c_str(), dir.File("moved").c_str());
        // It must be exit and not _exit, since the removal hangs on the exit handlers. exit does
        // not destroy local objects, so the child's copy of dir does not delete the directory that
        // the parent still examines.
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(std::filesystem::exists(dir.File("making")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("closed")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("moved")));
}

// An ending signal that comes while another thread is creating files never
// leaves one behind: each file is in the making from the moment it exists.
// The child's thread creates, removes and closes files without a pause;
// the signal comes at a moment of chance, many times over.
TEST(DosFile, AnEndingSignalDuringACreateLeavesNoFile)
{
    TempDir dir;
    // The fixed seed repeats the same delays, 200 to 999 microseconds, on each run; where the
    // signal meets the creating thread still depends on the scheduler.
    std::mt19937 rng(7);
    int leftovers = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The handlers are set before the thread starts. A signal that comes earlier still
            // ends the child by default, and no file exists yet.
            DosSetExitSignals();
            std::thread creator([&] {
                for (unsigned n = 0;; ++n) {
                    const std::string name = dir.File("part-" + std::to_string(n));
                    HFILE hf;
                    ULONG action;
                    if (DosOpen(name.c_str(), &hf, &action, 0, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr) !=
                        NO_ERROR)
                        return;  // the end has begun: nothing is created any more
                    DosDelete(name.c_str());  // gone before it is closed: only a file in the making remains
                    DosClose(hf);
                }
            });
            // The thread uses dir by reference; that holds because the loop below does not return,
            // so dir outlives the thread.
            creator.detach();
            for (;;)
                pause();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 800));
        kill(pid, SIGTERM);
        int status = 0;
        // The directory is read only after the child is gone, or a file still being made would
        // count as left behind.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            ++leftovers;
            // Removed so that it is counted once and its name is free again: each child starts at
            // part-0, and a taken name would stop its thread early.
            std::filesystem::remove(entry.path());
        }
    }
    EXPECT_EQ(leftovers, 0) << "files left by a signal during their create";
}

// Beyond the file-size limit a write fails; the process goes on.
TEST(DosFile, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProcess)
{
    TempDir dir;
    const pid_t pid = fork();
    if (pid == 0) {
        DosSetExitSignals();
        // Soft and hard limit are both lowered, which only the child can afford: an unprivileged
        // process cannot raise the hard limit again.
        struct rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        HFILE hf;
        ULONG action, cbDone = 0;
        DosOpen(dir.File("limited").c_str(), &hf, &action, 0, FILE_NORMAL, CREATE_FLAGS, CREATE_MODE, nullptr);
        static const std::vector<BYTE> bytes(8192, 1);
        // The 8192 bytes cross the limit of 4096 halfway. The default action of SIGXFSZ would end
        // the child there; the exit code 0 says that the call came back with ERROR_DISK_FULL.
        _exit(DosWrite(hf, bytes.data(), 8192, &cbDone) == ERROR_DISK_FULL ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// The programs' command lines: which file the first view loads, what the
// toolkit is handed, and the answers that need no display.
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/arguments.h"

namespace {

// Two tables drive parameterised tests, and a plain test covers the help flags. The first table
// calls ParseProgramArguments in-process and compares the action, the file to load and the
// argument vector left for the toolkit. The second runs the built executables through RunShell,
// which folds both output streams and the exit code into one RunResult, and compares these
// exactly. A new case needs only a new table row.
struct ArgsCase {
    const char* name;
    std::vector<const char*> argv;  // after the program's name
    ArgumentsAction action;
    const char* loadFile;  // nullptr: nothing loaded
    std::vector<const char*> toolkit;  // after the program's name
};

// A lone argument is the file even with a leading dash, while two plain names load nothing and
// pass to the toolkit. After "--" nothing is an option: one name is loaded, two are dropped, and
// neither reaches the toolkit.
const ArgsCase ArgsCases[] = {
    {"none", {}, ARGS_RUN, nullptr, {}},
    {"oneFile", {"pic.bmp"}, ARGS_RUN, "pic.bmp", {}},
    {"oneDashFileIsStillTheFile", {"-odd.bmp"}, ARGS_RUN, "-odd.bmp", {}},
    {"help", {"--help"}, ARGS_HELP, nullptr, {}},
    {"shortHelp", {"-h"}, ARGS_HELP, nullptr, {}},
    {"version", {"--version"}, ARGS_VERSION, nullptr, {}},
    {"helpAmongOthers", {"a.bmp", "--help"}, ARGS_HELP, nullptr, {}},
    {"dashDashFile", {"--", "-odd.bmp"}, ARGS_RUN, "-odd.bmp", {}},
    {"dashDashHelpIsAFile", {"--", "--help"}, ARGS_RUN, "--help", {}},
    {"toolkitOptionThenDashDashFile", {"-style", "fusion", "--", "pic.bmp"}, ARGS_RUN, "pic.bmp", {"-style", "fusion"}},
    {"dashDashTwoFiles", {"--", "a.bmp", "b.bmp"}, ARGS_RUN, nullptr, {}},
    {"toolkitOptionAndFileLoadNothing", {"-style", "fusion", "nosuch.bmp"}, ARGS_RUN, nullptr,
     {"-style", "fusion", "nosuch.bmp"}},
    {"twoFilesLoadNothing", {"a.bmp", "b.bmp"}, ARGS_RUN, nullptr, {"a.bmp", "b.bmp"}},
};

class Args : public testing::TestWithParam<ArgsCase> {};

TEST_P(Args, DecideTheLoadAndTheToolkitsShare)
{
    const ArgsCase& c = GetParam();
    std::vector<std::string> store = {"zentolo"};
    for (const char* a : c.argv)
        store.emplace_back(a);
    // Pointers are taken only once store is complete: growing it could move the strings and leave
    // earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& s : store)
        argv.push_back(s.data());
    // The closing null mirrors main's argv and is not counted in the argc passed below.
    argv.push_back(nullptr);

    const ProgramArguments args = ParseProgramArguments(static_cast<int>(store.size()), argv.data());
    EXPECT_EQ(args.action, c.action);
    EXPECT_EQ(args.fLoad, c.loadFile != nullptr);
    if (c.loadFile) {
        EXPECT_EQ(args.loadFile, c.loadFile);
    }
    if (c.action != ARGS_RUN)
        return;
    // Fatal, because the indexing below relies on this size: {"-style", "fusion"} must give 2 + 2
    // = 4 entries.
    ASSERT_EQ(args.toolkitArgv.size(), c.toolkit.size() + 2) << "the name, the options, a null";
    EXPECT_STREQ(args.toolkitArgv[0], "zentolo");
    for (size_t i = 0; i < c.toolkit.size(); ++i)
        EXPECT_STREQ(args.toolkitArgv[i + 1], c.toolkit[i]);
    EXPECT_EQ(args.toolkitArgv.back(), nullptr);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Args, testing::ValuesIn(ArgsCases),
                         [](const testing::TestParamInfo<ArgsCase>& i) { return std::string(i.param.name); });

struct RunResult {
    int exitCode;
    std::string out;
};

// Standard error joins the output, and standard input is empty so that a program cannot wait for
// typing. The exit code stays -1 when the shell cannot be started or is ended by a signal.
RunResult RunShell(const std::string& cmd)
{
    RunResult r{-1, {}};
    FILE* p = popen((cmd + " 2>&1 </dev/null").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, so a long output cannot block the child on a full pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct ProgramCase {
    const char* name;
    const char* cmd;   // run by the shell
    int exitCode;
    const char* out;   // the whole output
};

// The single quotes keep an executable path with spaces as one shell word.
const ProgramCase ProgramCases[] = {
    {"zentoloVersion", "env -u DISPLAY -u WAYLAND_DISPLAY '" ZENTOLO_EXE "' --version", 0,
     "zentolo " ZENTOLO_VERSION "\n"},
    {"renderVersion", "'" ZENTOLO_RENDER_EXE "' --version", 0, "zentolo-render " ZENTOLO_VERSION "\n"},
    {"noDisplay", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" ZENTOLO_EXE "' pic.bmp", 1,
     "zentolo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); zentolo-render writes pictures without "
     "one\n"},
    {"unreachableDisplay", "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9999 '" ZENTOLO_EXE "'", 1,
     "zentolo: cannot open display ':9999'; zentolo-render writes pictures without one\n"},
};

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, AnswersWithoutADisplay)
{
    const ProgramCase& c = GetParam();
    const RunResult r = RunShell(c.cmd);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Table, Program, testing::ValuesIn(ProgramCases),
                         [](const testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });

TEST(ProgramHelp, BothProgramsPrintTheirUsage)
{
    for (const char* flag : {"--help", "-h"}) {
        const RunResult z = RunShell(std::string("env -u DISPLAY '" ZENTOLO_EXE "' ") + flag);
        EXPECT_EQ(z.exitCode, 0) << flag;
        EXPECT_EQ(z.out, PROGRAM_USAGE) << flag;
        const RunResult r = RunShell(std::string("'" ZENTOLO_RENDER_EXE "' ") + flag);
        EXPECT_EQ(r.exitCode, 0) << flag;
        // Searching backwards from position 0 can match only there, so this tests the prefix.
        EXPECT_EQ(r.out.rfind("usage: zentolo-render", 0), 0u) << r.out;
    }
}

}  // namespace

// The programs' command lines: which file the first view loads, what the
// toolkit is handed, and the answers that need no display.
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/arguments.h"
#include "support/tempdir.h"

namespace {

// One command line and what must come of it. The toolkit's list is compared only when the action
// is ARGS_RUN, so the help and version rows leave it empty whatever the parser puts there.
struct ArgsCase {
    const char* name;
    std::vector<const char*> argv;  // after the program's name
    ArgumentsAction action;
    const char* loadFile;  // nullptr: nothing loaded
    std::vector<const char*> toolkit;  // after the program's name
};

// The rows pin down when an argument counts as the file: it stands alone and is no option, or it
// is the single one after "--". Two files load nothing, but they differ in what is handed on:
// without "--" both names go to the toolkit, after "--" neither does.
const ArgsCase ArgsCases[] = {
    {"none", {}, ARGS_RUN, nullptr, {}},
    {"oneFile", {"pic.bmp"}, ARGS_RUN, "pic.bmp", {}},
    {"oneDashArgumentIsAnOptionForTheToolkit", {"-odd.bmp"}, ARGS_RUN, nullptr, {"-odd.bmp"}},
    {"oneUnknownOptionIsNoFile", {"--bogus"}, ARGS_RUN, nullptr, {"--bogus"}},
    {"aDashAloneIsAFile", {"-"}, ARGS_RUN, "-", {}},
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
    // Copies, because the parser takes writable char* arguments and the table holds string
    // literals.
    std::vector<std::string> store = {"zentolo"};
    for (const char* a : c.argv)
        store.emplace_back(a);
    std::vector<char*> argv;
    // The pointers are taken only once store is complete: a later emplace_back could move the
    // strings and leave them dangling.
    for (std::string& s : store)
        argv.push_back(s.data());
    // Ends the array as main's argv ends; the count passed below comes from store and leaves this
    // null out.
    argv.push_back(nullptr);

    const ProgramArguments args = ParseProgramArguments(static_cast<int>(store.size()), argv.data());
    EXPECT_EQ(args.action, c.action);
    EXPECT_EQ(args.fLoad, c.loadFile != nullptr);
    if (c.loadFile) {
        EXPECT_EQ(args.loadFile, c.loadFile);
    }
    if (c.action != ARGS_RUN)
        return;
    // Fatal, since the loop below indexes by the expected size. For "-style fusion -- pic.bmp"
    // that is 2 + 2 = 4 entries: the name, the two options and the null.
    ASSERT_EQ(args.toolkitArgv.size(), c.toolkit.size() + 2) << "the name, the options, a null";
    EXPECT_STREQ(args.toolkitArgv[0], "zentolo");
    for (size_t i = 0; i < c.toolkit.size(); ++i)
        EXPECT_STREQ(args.toolkitArgv[i + 1], c.toolkit[i]);
    EXPECT_EQ(args.toolkitArgv.back(), nullptr);
}

// The row's name becomes the end of the test's name, so it must be unique in its table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Args, testing::ValuesIn(ArgsCases),
                         [](const testing::TestParamInfo<ArgsCase>& i) { return std::string(i.param.name); });

// What the toolkit leaves of its arguments: any option there is unknown.
TEST(UnknownOption, IsTheFirstOptionTheToolkitLeft)
{
    const struct {
        std::vector<const char*> argv;  // after the program's name
        const char* unknown;
    } table[] = {
        {{}, nullptr},
        {{"a.bmp", "b.bmp"}, nullptr},
        {{"-"}, nullptr},
        {{"--bogus"}, "--bogus"},
        {{"a.bmp", "-x", "--y"}, "-x"},
    };
    for (const auto& row : table) {
        // Unlike the test above, this one points straight at the literals, so UnknownOption must
        // not write through argv.
        std::vector<char*> argv = {const_cast<char*>("zentolo")};
        for (const char* a : row.argv)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        // The count excludes the closing null: for "a.bmp -x --y" argv holds five entries and 4 is
        // passed.
        const char* unknown = UnknownOption(static_cast<int>(argv.size()) - 1, argv.data());
        // EXPECT_STREQ accepts null pointers: two nulls are equal, and a null against a string
        // fails.
        EXPECT_STREQ(unknown, row.unknown) << (row.argv.empty() ? "none" : row.argv.front());
    }
}

struct RunResult {
    int exitCode;
    std::string out;
};

// Runs cmd to its end and collects what it prints. The exit code is -1 when the pipe could not be
// opened or the shell did not exit normally.
RunResult RunShell(const std::string& cmd)
{
    RunResult r{-1, {}};
    // Error messages land in the same text as normal output, and the empty input keeps a program
    // from waiting on the terminal.
    FILE* p = popen((cmd + " 2>&1 </dev/null").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Reads until the pipe closes, before pclose, so that a program with much output is neither
    // blocked nor cut off.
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

// The paths are literals joined in at compile time, in single quotes so that a space does not
// split them. The display cases also unset QT_QPA_PLATFORM, so that a value from the caller's
// environment plays no part.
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

// On a display (Qt's offscreen one), an option that neither the program nor
// the toolkit knows is one line and exit code 2, and no window opens; the
// toolkit's own options are not reported.
TEST(ProgramOptions, AnUnknownOptionIsOneLineAndExitCode2)
{
    // Declared outside the loop so that the directory outlasts every run that uses it.
    TempDir runtime;  // the toolkit's runtime directory, which it wants private
    std::filesystem::permissions(runtime.Path(), std::filesystem::perms::owner_all);
    const struct {
        const char* args;
        const char* out;
    } table[] = {
        {"--bogus", "zentolo: unknown option '--bogus' (zentolo --help shows the usage)\n"},
        {"-odd.bmp", "zentolo: unknown option '-odd.bmp' (zentolo --help shows the usage)\n"},
        {"-style fusion --bogus", "zentolo: unknown option '--bogus' (zentolo --help shows the usage)\n"},
        {"a.bmp -x", "zentolo: unknown option '-x' (zentolo --help shows the usage)\n"},
    };
    for (const auto& row : table) {
        // A program that opened its window would run on; timeout then ends it after 60 seconds
        // with exit code 124, which fails the check for 2. row.args stays unquoted so that the
        // shell splits it into separate arguments.
        const RunResult r = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" +
                                     runtime.Path().string() + "' timeout 60 '" ZENTOLO_EXE "' " + row.args);
        EXPECT_EQ(r.exitCode, 2) << row.args;
        EXPECT_EQ(r.out, row.out) << row.args;
    }
}

TEST(ProgramHelp, BothProgramsPrintTheirUsage)
{
    for (const char* flag : {"--help", "-h"}) {
        const RunResult z = RunShell(std::string("env -u DISPLAY '" ZENTOLO_EXE "' ") + flag);
        EXPECT_EQ(z.exitCode, 0) << flag;
        EXPECT_EQ(z.out, PROGRAM_USAGE) << flag;
        const RunResult r = RunShell(std::string("'" ZENTOLO_RENDER_EXE "' ") + flag);
        EXPECT_EQ(r.exitCode, 0) << flag;
        // rfind from position 0 can match only at the very start, so this is a prefix check: 0 on
        // a match, npos otherwise.
        EXPECT_EQ(r.out.rfind("usage: zentolo-render", 0), 0u) << r.out;
    }
}

}  // namespace

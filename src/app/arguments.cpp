/*
 * Sorts the command line into an action, a file to load or arguments for the toolkit: one scan
 * looks for "--", help and version, then the count and form of the arguments decide.
 */
#include "arguments.h"

#include <cstring>

ProgramArguments ParseProgramArguments(int argc, char** argv)
{
    ProgramArguments args;
    args.toolkitArgv.push_back(argv[0]);
    int first = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            first = i + 1;
            break;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            args.action = ARGS_HELP;
            return args;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            args.action = ARGS_VERSION;
            return args;
        }
    }
    // first stays 1 without "--"; "zentolo -- -a.png" gives first 2 and argc 3, so "-a.png" is the
    // file.
    if (first > 1) {
        // After "--" every argument is the program's: only a single one is
        // a file name, and the toolkit sees none of them.
        if (argc - first == 1) {
            args.fLoad = true;
            args.loadFile = argv[first];
        }
        // Stops short of index first - 1, which is "--" itself.
        for (int i = 1; i < first - 1; ++i)
            args.toolkitArgv.push_back(argv[i]);
    } else if (argc == 2 && !(argv[1][0] == '-' && argv[1][1] != '\0')) {
        args.fLoad = true;
        args.loadFile = argv[1];
    } else {
        for (int i = 1; i < argc; ++i)
            args.toolkitArgv.push_back(argv[i]);
    }
    // Ends the array with a null as argv ends; main leaves it out of the count.
    args.toolkitArgv.push_back(nullptr);
    return args;
}

const char* UnknownOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] == '-' && argv[i][1] != '\0')
            return argv[i];
    return nullptr;
}

// The command line of zentolo: what the user typed decides what the first
// view loads; the toolkit gets its own options.
#pragma once

#include <string>
#include <vector>

enum ArgumentsAction { ARGS_RUN, ARGS_HELP, ARGS_VERSION };

struct ProgramArguments {
    ArgumentsAction action = ARGS_RUN;
    bool fLoad = false;          // the first view loads loadFile
    std::string loadFile;
    // argv for the toolkit: the program's name and, unless they name the
    // file to load, the user's arguments (the toolkit takes its options).
    std::vector<char*> toolkitArgv;
};

// Exactly one argument names the file to load, unless it begins with "-"
// (an option: the toolkit's, or unknown); "--" before it lets a name begin
// with "-". --help, -h and --version before any "--" answer at once. Any
// other count of arguments loads nothing.
ProgramArguments ParseProgramArguments(int argc, char** argv);

// The first option among the toolkit's arguments that the toolkit has not
// taken (it removes its own from argv): an option nobody knows. nullptr
// when there is none; "-" alone is a name, not an option.
const char* UnknownOption(int argc, char** argv);

constexpr const char* PROGRAM_USAGE =
    "usage: zentolo [TOOLKIT-OPTIONS] [FILE.bmp | FILE.png]\n"
    "       zentolo -- FILE\n"
    "       zentolo --help | -h | --version\n"
    "Opens a view of the Mandelbrot set; with one argument, the view loads that\n"
    "picture. Drag with the left button to zoom, the right button opens the menu,\n"
    "arrow keys pan.\n";

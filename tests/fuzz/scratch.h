// The file a fuzz target writes each input to: one per process, in
// ZENTOLO_FUZZ_DIR (or /tmp), with the reader's extension.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string FuzzScratchFile(const char* pszExtension)
{
    const char* tmp = std::getenv("ZENTOLO_FUZZ_DIR");
    const std::string dir = tmp ? tmp : "/tmp";
    return dir + "/zentolo-fuzz-" + std::to_string(getpid()) + pszExtension;
}

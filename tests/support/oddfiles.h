// Names in a test's own directory that are not regular files: what a
// writer must never replace nor write into. Devices are not made here; a
// test of them asks the decision function about their st_mode instead.
#pragma once

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

enum class OddFile { Fifo, Socket, Directory, SymlinkToAFile };

inline const char* OddFileName(OddFile kind)
{
    switch (kind) {
    case OddFile::Fifo:
        return "fifo";
    case OddFile::Socket:
        return "socket";
    case OddFile::Directory:
        return "directory";
    case OddFile::SymlinkToAFile:
        return "symlink";
    }
    return "?";
}

// A socket bound to a path longer than sockaddr_un holds: bound by a child
// from within the directory, under its bare name; it stays when the child
// ends.
inline bool MakeSocketFile(const std::string& path)
{
    const std::filesystem::path p(path);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string name = p.filename().string();
        name.copy(addr.sun_path, sizeof addr.sun_path - 1);
        _exit(fd >= 0 && chdir(p.parent_path().c_str()) == 0 &&
                      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes the odd file at path; a symbolic link points at pathLinked, a
// regular file the test made.
inline bool MakeOddFile(OddFile kind, const std::string& path, const std::string& pathLinked)
{
    switch (kind) {
    case OddFile::Fifo:
        return mkfifo(path.c_str(), 0600) == 0;
    case OddFile::Socket:
        return MakeSocketFile(path);
    case OddFile::Directory:
        return mkdir(path.c_str(), 0700) == 0;
    case OddFile::SymlinkToAFile:
        return symlink(pathLinked.c_str(), path.c_str()) == 0;
    }
    return false;
}

// Whether path is still the odd file of that kind (lstat: a link is not
// followed).
inline bool IsOddFile(OddFile kind, const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    switch (kind) {
    case OddFile::Fifo:
        return S_ISFIFO(st.st_mode);
    case OddFile::Socket:
        return S_ISSOCK(st.st_mode);
    case OddFile::Directory:
        return S_ISDIR(st.st_mode);
    case OddFile::SymlinkToAFile:
        return S_ISLNK(st.st_mode);
    }
    return false;
}

constexpr OddFile ODD_FILES[] = {OddFile::Fifo, OddFile::Socket, OddFile::Directory, OddFile::SymlinkToAFile};

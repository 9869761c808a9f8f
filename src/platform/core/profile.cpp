// Profiles: INI text files. Each value is kept as the hex digits of its
// bytes under "[application]" and "key=". The file is read once, when the
// profile is opened. Reading is tolerant: lines it does not understand are
// kept as they are, damaged values are ignored. Every write replaces the
// whole file atomically.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "../pmprf.h"

namespace {

// A profile holds a few short settings. A larger file, or anything that is
// not a regular file (a pipe, a device), is not a profile: reading it could
// block or never end.
constexpr off_t MAX_PROFILE_BYTES = PRF_MAX_FILE_BYTES;
// Longer values are damaged and ignored.
constexpr size_t MAX_VALUE_BYTES = 1024;

struct Line {
    std::string raw;  // as it stands in the file, a CR ending included
    std::string app;  // the section the line stands in
    std::string key;  // set for "key=value" lines
    size_t cbText;    // the length of raw without its CR
};

// What an open profile knows of its file: read once when it is opened,
// changed by every write.
enum class FileState { Absent, Read, Unusable };
struct Profile {
    std::string path;
    FileState state = FileState::Absent;
    std::vector<Line> lines;
};

std::mutex& g_profilesLock = *new std::mutex;
auto& g_profiles = *new std::unordered_map<HINI, Profile>;
HINI g_nextProfile = 1;

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::string app;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        Line line{text.substr(at, end - at), app, "", end - at};
        at = end + 1;
        // Written back as it was read; understood without the CR.
        if (line.cbText > 0 && line.raw[line.cbText - 1] == '\r')
            --line.cbText;
        const std::string_view raw(line.raw.data(), line.cbText);
        if (raw.size() >= 2 && raw.front() == '[' && raw.back() == ']') {
            app = raw.substr(1, raw.size() - 2);
            line.app = app;
        } else if (auto eq = raw.find('='); eq != std::string::npos && !app.empty()) {
            line.key = raw.substr(0, eq);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Reads the file once. O_NONBLOCK keeps a pipe without a writer from
// blocking the open; only a regular file of profile size is read.
FileState ReadProfileFile(const std::string& path, std::vector<Line>* pLines)
{
    pLines->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? FileState::Absent : FileState::Unusable;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_PROFILE_BYTES) {
        close(fd);
        return FileState::Unusable;
    }
    // One byte more than allowed tells a file that grew meanwhile.
    std::string text(static_cast<size_t>(MAX_PROFILE_BYTES) + 1, '\0');
    size_t cb = 0;
    while (cb < text.size()) {
        const ssize_t n = read(fd, text.data() + cb, text.size() - cb);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return FileState::Unusable;
        }
        if (n == 0)
            break;
        cb += static_cast<size_t>(n);
    }
    close(fd);
    if (cb > static_cast<size_t>(MAX_PROFILE_BYTES))
        return FileState::Unusable;
    text.resize(cb);
    *pLines = SplitLines(text);
    return FileState::Read;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the whole value or nothing: *pBytes changes only on success.
bool DecodeHex(std::string_view text, std::vector<BYTE>* pBytes)
{
    const size_t cDigits = text.size();
    if (cDigits % 2 != 0 || cDigits / 2 > MAX_VALUE_BYTES)
        return false;
    std::vector<BYTE> bytes;
    bytes.reserve(cDigits / 2);
    for (size_t i = 0; i < cDigits; i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<BYTE>(hi << 4 | lo));
    }
    *pBytes = std::move(bytes);
    return true;
}

std::string EncodeHex(const BYTE* p, ULONG cb)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (ULONG i = 0; i < cb; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

bool ValidName(PCSZ psz)
{
    if (!psz || !*psz)
        return false;
    for (const char* p = psz; *p; ++p)
        if (*p == '\n' || *p == '\r' || *p == '=' || *p == '[' || *p == ']')
            return false;
    return true;
}

// The process's file creation mask, read without changing it (umask()
// would change it for every thread for a moment).
mode_t ProcessUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Writes the lines beside the file and renames them over it, so that a
// reader sees the old profile or the new one, never a part.
bool ReplaceFile(const std::string& path, const std::vector<Line>& lines)
{
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private; a profile gets the usual permissions.
    fchmod(fd, 0666 & ~ProcessUmask());
    std::string text;
    for (const Line& line : lines)
        text += line.raw + "\n";
    // The first failure's errno is the reason the caller gets.
    int err = 0;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        err = errno ? errno : ENOSPC;
    if (fsync(fd) != 0 && err == 0)
        err = errno;
    if (close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && std::rename(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlink(tmp.c_str());
        errno = err;
    }
    return err == 0;
}

}  // namespace

HINI PrfOpenProfile(HAB, PCSZ pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return NULLHANDLE;
    Profile profile;
    profile.path = pszFileName;
    profile.state = ReadProfileFile(profile.path, &profile.lines);
    std::lock_guard lock(g_profilesLock);
    HINI hini = g_nextProfile++;
    g_profiles.emplace(hini, std::move(profile));
    return hini;
}

BOOL PrfCloseProfile(HINI hini)
{
    std::lock_guard lock(g_profilesLock);
    return g_profiles.erase(hini) ? TRUE : FALSE;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferMax)
{
    if (!ValidName(pszApp) || !ValidName(pszKey) || !pulBufferMax)
        return FALSE;
    std::lock_guard lock(g_profilesLock);
    auto it = g_profiles.find(hini);
    if (it == g_profiles.end())
        return FALSE;
    std::vector<BYTE> bytes;
    bool fFound = false;
    for (const Line& line : it->second.lines)
        if (line.app == pszApp && line.key == pszKey && 
            DecodeHex(std::string_view(line.raw).substr(0, line.cbText).substr(line.key.size() + 1), &bytes))
            fFound = true;  // the last valid line of a key counts
    if (!fFound)
        return FALSE;
    const ULONG cb = static_cast<ULONG>(bytes.size());
    if (pBuffer && cb > *pulBufferMax) {
        *pulBufferMax = cb;  // a part of a value is never handed out
        return FALSE;
    }
    if (pBuffer && cb > 0)
        std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(pBuffer));
    *pulBufferMax = cb;
    return TRUE;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData)
{
    if (!ValidName(pszApp) || !ValidName(pszKey) || (!pData && cbData > 0))
        return FALSE;
    std::lock_guard lock(g_profilesLock);
    auto it = g_profiles.find(hini);
    // A file that could not be read as a profile is not ours to replace.
    if (it == g_profiles.end() || it->second.state == FileState::Unusable)
        return FALSE;
    Profile& profile = it->second;
    const std::string entry = std::string(pszKey) + "=" + EncodeHex(static_cast<const BYTE*>(pData), cbData);
    // Replace every line of the key; keep the first place it stood in.
    bool fPlaced = false;
    std::vector<Line> out;
    ptrdiff_t lastOfSection = -1;
    for (Line& line : profile.lines) {
        if (line.app == pszApp && line.key == pszKey) {
            if (!fPlaced)
                out.push_back(Line{entry, pszApp, pszKey, entry.size()});
            fPlaced = true;
            continue;
        }
        out.push_back(line);
        if (line.app == pszApp)
            lastOfSection = static_cast<ptrdiff_t>(out.size()) - 1;
    }
    if (!fPlaced) {
        if (lastOfSection >= 0) {
            out.insert(out.begin() + lastOfSection + 1, Line{entry, pszApp, pszKey, entry.size()});
        } else {
            const std::string header = std::string("[") + pszApp + "]";
            out.push_back(Line{header, pszApp, "", header.size()});
            out.push_back(Line{entry, pszApp, pszKey, entry.size()});
        }
    }
    if (!ReplaceFile(profile.path, out))
        return FALSE;
    profile.lines = std::move(out);
    profile.state = FileState::Read;
    return TRUE;
}

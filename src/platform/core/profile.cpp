// Profiles: INI text files. Each value is kept as the hex digits of its
// bytes under "[application]" and "key=". Reading is tolerant: lines it
// does not understand are kept as they are, damaged values are ignored.
// Every write replaces the whole file atomically.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "../pmprf.h"

namespace {

std::mutex& g_profilesLock = *new std::mutex;
auto& g_profiles = *new std::unordered_map<HINI, std::string>;
HINI g_nextProfile = 1;

struct Line {
    std::string raw;
    std::string app;  // the section the line stands in
    std::string key;  // set for "key=value" lines
};

std::vector<Line> ReadLines(const std::string& path)
{
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string raw, app;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        Line line{raw, app, ""};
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

bool DecodeHex(const std::string& text, std::vector<BYTE>* pBytes)
{
    if (text.size() % 2 != 0)
        return false;
    pBytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v;
        if (std::sscanf(text.c_str() + i, "%2x", &v) != 1 || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        pBytes->push_back(static_cast<BYTE>(v));
    }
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

std::string PathOf(HINI hini)
{
    std::lock_guard lock(g_profilesLock);
    auto it = g_profiles.find(hini);
    return it == g_profiles.end() ? std::string() : it->second;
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
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

}  // namespace

HINI PrfOpenProfile(HAB, PCSZ pszFileName)
{
    if (!pszFileName || !*pszFileName)
        return NULLHANDLE;
    std::lock_guard lock(g_profilesLock);
    HINI hini = g_nextProfile++;
    g_profiles.emplace(hini, pszFileName);
    return hini;
}

BOOL PrfCloseProfile(HINI hini)
{
    std::lock_guard lock(g_profilesLock);
    return g_profiles.erase(hini) ? TRUE : FALSE;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferMax)
{
    const std::string path = PathOf(hini);
    if (path.empty() || !ValidName(pszApp) || !ValidName(pszKey) || !pulBufferMax)
        return FALSE;
    std::vector<BYTE> bytes;
    bool fFound = false;
    for (const Line& line : ReadLines(path))
        if (line.app == pszApp && line.key == pszKey && DecodeHex(line.raw.substr(line.key.size() + 1), &bytes))
            fFound = true;  // the last valid line of a key counts
    if (!fFound)
        return FALSE;
    const ULONG cb = std::min<ULONG>(*pulBufferMax, static_cast<ULONG>(bytes.size()));
    if (pBuffer && cb > 0)
        std::copy(bytes.begin(), bytes.begin() + cb, static_cast<BYTE*>(pBuffer));
    *pulBufferMax = cb;
    return TRUE;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData)
{
    const std::string path = PathOf(hini);
    if (path.empty() || !ValidName(pszApp) || !ValidName(pszKey) || (!pData && cbData > 0))
        return FALSE;
    std::vector<Line> lines = ReadLines(path);
    const std::string entry = std::string(pszKey) + "=" + EncodeHex(static_cast<const BYTE*>(pData), cbData);
    // Replace every line of the key; keep the first place it stood in.
    bool fPlaced = false;
    std::vector<Line> out;
    ptrdiff_t lastOfSection = -1;
    for (Line& line : lines) {
        if (line.app == pszApp && line.key == pszKey) {
            if (!fPlaced)
                out.push_back(Line{entry, pszApp, pszKey});
            fPlaced = true;
            continue;
        }
        out.push_back(line);
        if (line.app == pszApp)
            lastOfSection = static_cast<ptrdiff_t>(out.size()) - 1;
    }
    if (!fPlaced) {
        if (lastOfSection >= 0) {
            out.insert(out.begin() + lastOfSection + 1, Line{entry, pszApp, pszKey});
        } else {
            out.push_back(Line{std::string("[") + pszApp + "]", pszApp, ""});
            out.push_back(Line{entry, pszApp, pszKey});
        }
    }
    return ReplaceFile(path, out) ? TRUE : FALSE;
}

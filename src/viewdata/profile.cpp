#include "profile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The profile's entries in the order they are read and written, each a
// 4-byte value of a field of the record, with the values the program
// itself writes there. A value outside them comes from a damaged or
// edited file and leaves the default: the dialog and the palette are made
// for these ranges only. The colour mode keeps every value, since bits the
// program does not know are ignored where the mode is used.
struct ProfileEntry {
    PCSZ pszApp;
    PCSZ pszKey;
    LONG* (*pField)(ViewData*);
    LONG lMin, lMax;
};

// A frame side no window system can make; one larger than the screen is
// cut to the screen's size.
constexpr LONG MIN_FRAME_SIDE = 1;
constexpr LONG MAX_FRAME_SIDE = 32767;
constexpr LONG MAX_SEED = 999999999;

const ProfileEntry ProfileEntries[] = {
    {"Window", "sizex", [](ViewData* p) { return &p->calc.cx; }, MIN_FRAME_SIDE, MAX_FRAME_SIDE},
    {"Window", "sizey", [](ViewData* p) { return &p->calc.cy; }, MIN_FRAME_SIDE, MAX_FRAME_SIDE},
    {"color", "mode", [](ViewData* p) { return &p->calc.colorMode; }, INT32_MIN, INT32_MAX},
    {"color", "seed", [](ViewData* p) { return &p->calc.seed; }, 0, MAX_SEED},
    {"color", "change", [](ViewData* p) { return &p->calc.colorChange; }, 1, 20},
    {"misc", "prop", [](ViewData* p) { return static_cast<LONG*>(&p->fProportional); }, FALSE, TRUE},
    {"misc", "prio", [](ViewData* p) { return static_cast<LONG*>(&p->fIdlePriority); }, FALSE, TRUE},
};

// A frame side that is larger than the screen's.
LONG FitScreen(LONG side, LONG iScreenValue)
{
    const LONG screen = WinQuerySysValue(HWND_DESKTOP, iScreenValue);
    return screen > 0 && side > screen ? screen : side;
}

constexpr PCSZ USER_PROFILE_DIR = "zentolo";
constexpr PCSZ PROFILE_FILE = "ZENTOLO.INI";

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Why the file at path is no profile to read or to replace, found without
// opening it (stat follows a symbolic link to what it names): a FIFO would
// block a reader, a device need never end, a directory holds no settings.
// Empty for a regular file of profile size, and where nothing is yet.
std::string KindProblem(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_size > static_cast<off_t>(PRF_MAX_FILE_BYTES))
        return "larger than a profile";
    return {};
}

bool NothingThere(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Why the settings cannot be kept at path, read at one start and written
// by a Save: its file is no profile, or its directory cannot be written
// (a profile there could never take a Save); empty when they can. With
// fNew a place where nothing is yet can be kept, else only one that holds
// a profile already.
std::string PlaceProblem(const std::string& path, bool fNew)
{
    errno = 0;
    if (std::string why = KindProblem(path); !why.empty())
        return why;
    if (!fNew && NothingThere(path))
        return std::strerror(ENOENT);
    if (access(DirectoryOf(path).c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return {};
}

bool HoldsKeptProfile(const std::string& path)
{
    return PlaceProblem(path, false).empty();
}

bool CanKeepProfile(const std::string& path)
{
    return PlaceProblem(path, true).empty();
}

// The user's directories, private as configuration directories are; one
// that exists is left as it is.
bool MakeDirectories(const std::string& dir)
{
    for (size_t at = 1; at != std::string::npos;) {
        at = dir.find('/', at + 1);
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string Nonempty(const char* psz)
{
    return psz ? std::string(psz) : std::string();
}

// The seven values into one file; the system's reason when it cannot be.
std::string WriteProfileFile(const std::string& path, HAB hab, const ViewData& written)
{
    // Refused before anything opens it.
    if (std::string why = KindProblem(path); !why.empty())
        return path + ": " + why;
    errno = 0;
    if (path != Nonempty(pszProfile) && !MakeDirectories(DirectoryOf(path)))
        return path + ": " + std::strerror(errno);
    HINI hini = PrfOpenProfile(hab, path.c_str());
    if (hini == NULLHANDLE)
        return path + ": " + std::strerror(errno ? errno : EINVAL);
    std::string why;
    for (const ProfileEntry& e : ProfileEntries) {
        errno = 0;
        if (!PrfWriteProfileData(hini, e.pszApp, e.pszKey, e.pField(const_cast<ViewData*>(&written)), sizeof(LONG))) {
            // A file that is there but no profile is not replaced.
            why = path + ": " + (errno ? std::strerror(errno) : "not a profile file");
            break;
        }
    }
    PrfCloseProfile(hini);
    return why;
}

}  // namespace

bool ProfileBesideProgram(const std::string& beside, PCSZ pszBuildDir)
{
    struct stat here, build;
    if (pszBuildDir && *pszBuildDir && stat(DirectoryOf(beside).c_str(), &here) == 0 &&
        stat(pszBuildDir, &build) == 0 && here.st_dev == build.st_dev && here.st_ino == build.st_ino)
        return true;
    return !NothingThere(beside) && KindProblem(beside).empty();
}

std::string UserProfilePath(const char* pszXdgConfigHome, const char* pszHome)
{
    std::string base;
    if (pszXdgConfigHome && pszXdgConfigHome[0] == '/')
        base = pszXdgConfigHome;
    else if (pszHome && pszHome[0] == '/')
        base = std::string(pszHome) + "/.config";
    else
        return {};
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + USER_PROFILE_DIR + "/" + PROFILE_FILE;
}

std::string ProfileToRead(const std::string& beside, const std::string& user, PFNPLACECHECK holdsProfile)
{
    if (!beside.empty() && holdsProfile(beside))
        return beside;
    return user;
}

std::vector<std::string> ProfilesToWrite(const std::string& beside, const std::string& user,
                                         PFNPLACECHECK canKeep)
{
    std::vector<std::string> places;
    if (!beside.empty() && (user.empty() || canKeep(beside)))
        places.push_back(beside);
    if (!user.empty() && user != beside)
        places.push_back(user);
    return places;
}

ViewData DefaultTemplate()
{
    ViewData tmpl{};
    tmpl.calc.cx = 320;  // the frame's size, not the image's
    tmpl.calc.cy = 240;
    tmpl.fProportional = TRUE;
    tmpl.fIdlePriority = TRUE;
    tmpl.calc.colorMode = 0;
    tmpl.calc.seed = 32;
    tmpl.calc.colorChange = 10;
    tmpl.calc.maxIter = 100;
    return tmpl;
}

void ReadSettingsProfile(ViewData* pTemplate)
{
    const std::string path = ProfileToRead(Nonempty(pszProfile), Nonempty(pszUserProfile), HoldsKeptProfile);
    // The user's place too is never opened when it holds no profile file.
    if (!KindProblem(path).empty())
        return;
    HINI hini = PrfOpenProfile(habMain, path.c_str());
    if (hini == NULLHANDLE)
        return;
    for (const ProfileEntry& e : ProfileEntries) {
        LONG value = 0;
        ULONG cb = sizeof value;
        // A value of another length than 4 bytes is damaged: the default stays.
        if (PrfQueryProfileData(hini, e.pszApp, e.pszKey, &value, &cb) && cb == sizeof value &&
            value >= e.lMin && value <= e.lMax)
            *e.pField(pTemplate) = value;
    }
    PrfCloseProfile(hini);
    // Each side on its own: a damaged height does not cost the width.
    pTemplate->calc.cx = FitScreen(pTemplate->calc.cx, SV_CXSCREEN);
    pTemplate->calc.cy = FitScreen(pTemplate->calc.cy, SV_CYSCREEN);
}

std::string WriteSettingsProfile(const ViewData* pvd, HWND hwndClient)
{
    SWP swp;
    WinQueryWindowPos(pvd->hwndFrame, &swp);
    ViewData written{};
    written.calc.cx = swp.cx;  // the frame's outer size, not the image's
    written.calc.cy = swp.cy;
    written.calc.colorMode = SharedLoad(pvd->calc.colorMode);
    written.calc.seed = SharedLoad(pvd->calc.seed);
    written.calc.colorChange = SharedLoad(pvd->calc.colorChange);
    written.fProportional = pvd->fProportional;
    written.fIdlePriority = pvd->fIdlePriority;
    const std::vector<std::string> places =
        ProfilesToWrite(Nonempty(pszProfile), Nonempty(pszUserProfile), CanKeepProfile);
    std::string why;
    // The place beside the program that was passed over, and why.
    if (pszProfile && *pszProfile && (places.empty() || places.front() != pszProfile))
        why = std::string(pszProfile) + ": " + PlaceProblem(pszProfile, true);
    for (const std::string& path : places) {
        const std::string whyHere = WriteProfileFile(path, WinQueryAnchorBlock(hwndClient), written);
        if (whyHere.empty())
            return {};
        why += (why.empty() ? "" : "\n") + whyHere;
    }
    return why.empty() ? std::string("no place for the settings is known") : why;
}

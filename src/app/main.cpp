// Zentolo: start-up and the main message loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "arguments.h"
#include "dialogs/dialogs.h"
#include "engine/rowteam.h"
#include "frameicon.h"
#include "platform/host/qt/qt_driver.h"
#include "view/createview.h"
#include "view/view.h"
#include "viewdata/profile.h"

namespace {

constexpr PCSZ PROFILE_NAME = "ZENTOLO.INI";

// The profile lies in the directory of the program file, wherever the
// program was started from, when the program runs from its build tree or
// a profile is there already; an installed program leaves the name empty
// and keeps its settings in the user's place. A path that does not fit the
// system's maximum leaves it empty too.
char* MakeProfilePath()
{
    ULONG cbMax = 0;
    DosQuerySysInfo(QSV_MAX_PATH_LENGTH, QSV_MAX_PATH_LENGTH, &cbMax, sizeof cbMax);
    char* psz = static_cast<char*>(std::calloc(cbMax + 1, 1));
    std::string exe(cbMax + 1, '\0');
    const ssize_t n = readlink("/proc/self/exe", exe.data(), cbMax);
    if (n <= 0)
        return psz;
    exe.resize(static_cast<size_t>(n));
    const std::string dir = exe.substr(0, exe.rfind('/') + 1);
    if (dir.size() + std::strlen(PROFILE_NAME) < cbMax &&
        ProfileBesideProgram(dir + PROFILE_NAME, ZENTOLO_PROGRAM_BUILD_DIR))
        std::snprintf(psz, cbMax, "%s%s", dir.c_str(), PROFILE_NAME);
    return psz;
}

}  // namespace

int main(int argc, char** argv)
{
    ProgramArguments args = ParseProgramArguments(argc, argv);
    if (args.action == ARGS_HELP) {
        std::fputs(PROGRAM_USAGE, stdout);
        return 0;
    }
    if (args.action == ARGS_VERSION) {
        std::printf("zentolo %s\n", ZENTOLO_VERSION);
        return 0;
    }
    std::string error;
    int toolkitArgc = static_cast<int>(args.toolkitArgv.size()) - 1;
    if (!QtDriverStart(&toolkitArgc, args.toolkitArgv.data(), &error)) {
        std::fprintf(stderr, "zentolo: %s; zentolo-render writes pictures without one\n", error.c_str());
        return 1;
    }
    // The toolkit has taken its options; what is left of them nobody knows.
    if (const char* pszOption = UnknownOption(toolkitArgc, args.toolkitArgv.data())) {
        std::fprintf(stderr, "zentolo: unknown option '%s' (zentolo --help shows the usage)\n", pszOption);
        return 2;
    }

    // A save in progress when the program is told to end leaves no part of
    // its file; a file-size limit makes a save fail instead of the program.
    DosSetExitSignals();
    pszProfile = MakeProfilePath();
    // Where the settings go when they are not kept beside the program (an
    // installed program).
    pszUserProfile = strdup(UserProfilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")).c_str());
    DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, +15, 0);
    habMain = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(habMain, 0);
    WinRegisterClass(habMain, VIEW_CLASS, ViewWndProc, CS_SIZEREDRAW, 4);
    RegisterViewResources();
    RegisterDialogResources();
    WinRegisterResource(RT_POINTER, ID_MAINFRAME, FrameIconData, FRAME_ICON_SIZE);

    // The template of the first view: defaults, then the profile.
    ViewData tmpl = DefaultTemplate();
    if (args.fLoad)
        tmpl.pszLoadFile = strdup(args.loadFile.c_str());
    ReadSettingsProfile(&tmpl);
    // The first view's team is made while its window opens.
    StartRowTeam(tmpl.fIdlePriority != FALSE);
    const LONG cxFrame = tmpl.calc.cx, cyFrame = tmpl.calc.cy;

    auto* pvd = new ViewData(tmpl);
    pvd->cb = sizeof(ViewData);
    StoreRegion(pvd->calc, DEFAULT_REGION);

    if (CreateView(pvd, cxFrame, cyFrame)) {
        QMSG qmsg;
        while (WinGetMsg(habMain, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(habMain, &qmsg);
    } else {
        std::free(pvd->pszLoadFile);
        delete pvd;
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(habMain);
    return 0;
}

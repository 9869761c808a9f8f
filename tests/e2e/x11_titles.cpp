// Prints every title a top-level window of the display takes, one line
// each ("WINDOW TITLE"), from its creation on, until it is killed. Started
// before the program, it sees titles that last only a moment.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdio>

namespace {

void PrintTitle(Display* d, Window w, Atom netWmName, Atom utf8)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netWmName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data) {
        std::printf("0x%lx %s\n", w, reinterpret_cast<char*>(data));
        std::fflush(stdout);
        XFree(data);
    }
}

}  // namespace

int main()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify) {
            XSelectInput(d, e.xcreatewindow.window, PropertyChangeMask);
            PrintTitle(d, e.xcreatewindow.window, netWmName, utf8);
        } else if (e.type == PropertyNotify && e.xproperty.atom == netWmName) {
            PrintTitle(d, e.xproperty.window, netWmName, utf8);
        }
    }
}

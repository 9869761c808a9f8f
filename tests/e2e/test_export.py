"""Export with real X input: the options dialog, Qt's file dialog, the
progress in the title, and a view that answers while the export runs."""

import os
import subprocess
import time

from harness import BIN, E2ETest, wait_for
from test_explore import Titles

# The picture exported; a run by hand can ask for a larger one, e.g.
# ZENTOLO_E2E_EXPORT=7680x4320x4 for 7680 x 4320 with 4 x 4 samples.
EXPORT = os.environ.get("ZENTOLO_E2E_EXPORT", "3200x2400x4")


def keep_to_one_core(pid):
    """Every thread of the process on one core, and so every thread it
    starts from now on: the export then lasts a second or more on any
    machine (the default view's 123 million samples take about one
    processor-second), long enough for its progress to be seen."""
    core = {min(os.sched_getaffinity(0))}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            os.sched_setaffinity(int(tid), core)
        except ProcessLookupError:
            pass  # a thread that ended meanwhile


class ExportTest(E2ETest):
    def focused(self, title, besides):
        def found():
            focus = self.display.run("xdotool", "getwindowfocus", check=False).stdout.strip()
            return focus in self.shown("--name", f"^{title}$") and focus != str(besides) and focus
        return wait_for(found, what=f"the {title} dialog with the keyboard focus")

    def test_export_writes_the_render_and_the_view_answers_meanwhile(self):
        cx, cy, ss = (int(v) for v in EXPORT.split("x"))
        # Every title, also one that lasts less than a look at the window
        # takes: a small export is over in a fraction of a second.
        titles = Titles(self.display)
        self.addCleanup(titles.close)
        p = self.start()
        window = p.window()
        wait_for(lambda: p.title(window) == "Zentolo", what="the first picture")
        keep_to_one_core(p.proc.pid)
        target = os.path.join(p.dir, "export.png")
        self.menu(window, "Up", "Return")  # "Export...", the last item enabled
        options = self.focused("Export", window)
        # Width has the focus; then height, past the three scale buttons to
        # the samples, and OK by Return.
        self.display.run("xdotool", "key", "--delay", "60", "ctrl+a")
        self.display.run("xdotool", "type", "--delay", "30", str(cx))
        self.display.run("xdotool", "key", "--delay", "60", "Tab", "ctrl+a")
        self.display.run("xdotool", "type", "--delay", "30", str(cy))
        self.display.run("xdotool", "key", "--delay", "60", *(["Tab"] * 4), "ctrl+a")
        self.display.run("xdotool", "type", "--delay", "30", str(ss))
        self.display.run("xdotool", "key", "Return")
        # Qt's file dialog, its name field holding the proposed name.
        self.focused("Export", options)
        self.display.run("xdotool", "key", "--delay", "60", "ctrl+a")
        self.display.run("xdotool", "type", "--delay", "20", target)
        self.display.run("xdotool", "key", "Return")
        t0 = time.monotonic()
        wait_for(lambda: any("exporting" in t for t in titles.of(window)), what="the export's progress in the title")
        # The view answers while the export runs: its menu opens and closes
        # (counted among the program's windows once the dialogs are gone).
        wait_for(lambda: not self.shown("--name", "^Export$"), what="the dialogs to go")
        menus = len(self.shown("--class", "zentolo"))
        self.menu(window, "Escape")
        wait_for(lambda: len(self.shown("--class", "zentolo")) == menus, what="the popup menu to close")
        answered = time.monotonic() - t0
        exporting = "exporting" in p.title(window)
        wait_for(lambda: p.title(window) == "Zentolo" and os.path.exists(target), timeout=600,
                 what="the end of the export")
        seconds = time.monotonic() - t0
        print(f"\nexport {cx}x{cy} with {ss}x{ss} samples: {seconds:.2f} s; the menu opened and closed "
              f"{answered:.2f} s after the start{' while it ran' if exporting else ''}")
        ref = os.path.join(p.dir, "render.png")
        subprocess.run([os.path.join(BIN, "zentolo-render"), f"--size={cx}x{cy}", f"--supersample={ss}", ref],
                       check=True)
        with open(target, "rb") as a, open(ref, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the export is zentolo-render's picture")
        self.assertEqual(sorted(set(os.listdir(p.dir)) - {"config"}), ["export.png", "render.png", "zentolo"])

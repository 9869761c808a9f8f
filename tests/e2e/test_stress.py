"""Held arrow keys in several views, while views open and close: the worker
scrolls a window as fast as it can while the window thread makes and
destroys frames, and the program must go on."""

import os
import random
import subprocess

from harness import E2ETest, TOOLS, profile_text, screenshot_bytes, wait_for

HOLDS = int(os.environ.get("ZENTOLO_STRESS_HOLDS", "60"))
SIZE = (640, 480)
ARROWS = ("Left", "Right", "Up", "Down")


class StressTest(E2ETest):
    def visible_windows(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--class", "zentolo", check=False).stdout
        return len(out.split())

    def alive(self, p, what):
        code = p.proc.poll()
        if code is not None:
            err = p.proc.stderr.read().decode(errors="replace")[-2000:]
            self.fail(f"the program ended with {code} {what}\n{err}")

    def open_view(self, p, window):
        """A new view from a selection in `window`, through the popup menu."""
        before = set(p.windows())
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        x, y = int(values["X"]), int(values["Y"])
        menus = self.visible_windows()
        self.display.run("xdotool", "mousemove", str(x + 100), str(y + 100), "mousedown", "1",
                         "mousemove", str(x + 120), str(y + 85), "sleep", "0.05",
                         "mousemove", str(x + 140), str(y + 70), "sleep", "0.05", "mouseup", "1")
        wait_for(lambda: self.visible_windows() > menus, what="the popup menu")
        # Into the "Zoom in" cascade, then "New Window".
        self.display.run("xdotool", "key", "--delay", "60", "Down", "Down", "Down", "Down", "Right", "Down", "Return")
        new = wait_for(lambda: [w for w in p.windows() if w not in before], what="a new frame")[0]
        wait_for(lambda: self.visible_windows() == len(p.windows()), what="the menu to close")
        return new

    def test_held_arrow_keys_while_views_open_and_close(self):
        # Regular priority: an idle-class worker on a busy machine hardly
        # runs beside the window thread.
        p = self.start(profile=profile_text(Window_sizex=SIZE[0], Window_sizey=SIZE[1], misc_prio=0))
        try:
            self.hold_keys(p)
        except (AssertionError, subprocess.CalledProcessError):
            self.alive(p, "when the run stopped")  # a window that went away: say why
            raise

    def hold_keys(self, p):
        views = [p.window()]
        wait_for(lambda: p.title(views[0]) == "Zentolo", what="the first picture")
        for _ in range(2):
            views.append(self.open_view(p, views[-1]))
        first = screenshot_bytes(self.display, views[0])
        rng = random.Random(11)
        for hold in range(HOLDS):
            window = views[hold % len(views)]
            self.display.run("xdotool", "windowfocus", "--sync", str(window))
            key, seconds = rng.choice(ARROWS), rng.uniform(0.3, 0.8)
            pan = subprocess.Popen(["xdotool", "keydown", key, "sleep", "%.2f" % seconds, "keyup", key],
                                   env=self.display.env)
            if hold % 10 == 5:
                # Another view goes while this one pans; a new one comes after.
                gone = views.pop(0 if window != views[0] else 1)
                subprocess.run([os.path.join(TOOLS, "x11_close"), str(gone)], env=self.display.env, check=True)
            pan.wait(10)
            self.alive(p, f"during hold {hold + 1} of {HOLDS} ({key}, {seconds:.2f} s)")
            if hold == 0:
                wait_for(lambda: screenshot_bytes(self.display, window) != first, what="the first view to pan")
            if len(views) < 3:
                views.append(self.open_view(p, views[-1]))
                self.alive(p, f"after a new view at hold {hold + 1}")
        for window in views:
            wait_for(lambda: p.title(window) == "Zentolo", what="every view to finish its picture")
        self.alive(p, "at the end")

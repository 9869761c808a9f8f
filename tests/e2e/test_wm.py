"""Views under a real reparenting window manager (openbox): its maximise,
restore, moves and resizes, loads that change the frame, and a saved frame
size across a restart; with the proportions kept, a view that stays where
the user put it through resizes, loads, drops and the arrow keys."""

import os
import re
import struct
import time

from harness import E2ETest, PLACE_SEPARATOR, TMP, profile_text, render, wait_for

# Keep-proportional off: every size shows the default region, so a picture
# at any size can be compared with zentolo-render's.
STRETCH = profile_text(misc_prop=0)


class WindowManagerTest(E2ETest):
    window_manager = True

    def client(self, window):
        """The window's content on the screen: x, y, width, height."""
        out = self.display.run("xwininfo", "-id", str(window)).stdout
        v = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            v[key] = value.strip()
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]),
                int(v["Height"]))

    def extents(self, window):
        out = self.display.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False).stdout
        if "=" not in out:
            return None
        return tuple(int(n) for n in out.split("=")[1].split(","))  # left, right, top, bottom

    def frame(self, window):
        """The decorated frame on the screen: x, y, width, height."""
        left, right, top, bottom = wait_for(lambda: self.extents(window), what="the frame's decorations")
        x, y, w, h = self.client(window)
        return x - left, y - top, w + left + right, h + top + bottom

    def settled(self, p, window, client):
        """The window comes to that content rectangle and shows the whole
        picture of its size; after the recomputation it is still there."""
        wait_for(lambda: self.client(window) == client, what=f"the window at {client}")
        self.assertShows(window, render([f"--size={client[2]}x{client[3]}"]))
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")
        self.assertEqual(self.client(window), client, "the window stays where the window manager put it")

    def maximise_by_wmctrl(self, window):
        self.display.run("wmctrl", "-i", "-r", str(window), "-b", "add,maximized_vert,maximized_horz")

    def maximise_by_title_bar(self, window):
        x, y, w, h = self.client(window)
        top = self.extents(window)[2]
        self.display.run("xdotool", "mousemove", str(x + w // 2), str(y - top // 2), "click", "--repeat", "2",
                         "--delay", "80", "1")

    def test_the_window_managers_geometry_is_the_truth(self):
        screen_w, screen_h = (int(n) for n in self.screen.split("x"))

        def maximise(how, state="maximized_vert,maximized_horz"):
            def scenario(p, window):
                before = self.frame(window)
                how(window)
                wait_for(lambda: self.frame(window)[2] == screen_w, what="the maximised frame")
                x, y, w, h = self.frame(window)
                self.assertEqual((x, y, w, h), (0, 0, screen_w, screen_h), "the frame fills the work area")
                self.assertEqual(self.client(window)[2], screen_w, "the client is as wide as the work area")
                self.settled(p, window, self.client(window))
                # Restore: back where it was, the same size.
                self.display.run("wmctrl", "-i", "-r", str(window), "-b", "remove," + state)
                wait_for(lambda: self.frame(window) == before, what="the frame back where it was")
                self.settled(p, window, self.client(window))
            return scenario

        def moves_and_resizes(p, window):
            for i in range(5):
                x, y, w, h = 100 + 37 * i, 90 + 23 * i, 300 + 41 * i, 200 + 29 * i
                self.display.run("wmctrl", "-i", "-r", str(window), "-e", f"0,{x},{y},{w},{h}")
                self.settled(p, window, (x, y, w, h))

        def load(width, height):
            def scenario(p, window):
                picture = os.path.join(TMP, f"wm-{width}x{height}-{os.getpid()}.bmp")
                render_args = [os.path.join(os.environ["ZENTOLO_BIN_DIR"], "zentolo-render"), "--force",
                               f"--size={width}x{height}", picture]
                self.display.run(*render_args)
                try:
                    # Loaded by the command line: the new frame starts at the
                    # shell's place near the top of the screen.
                    p.close()
                    self.programs.remove(p)
                    q = self.start(picture, profile=STRETCH)
                    shown = q.window()
                    wait_for(lambda: q.title(shown) == "Zentolo" and self.client(shown)[2] >= min(width, 320),
                             what="the loaded picture")
                    fx, fy, fw, fh = self.frame(shown)
                    self.assertGreaterEqual(fy, 0, "the title bar is on the screen")
                    self.assertGreaterEqual(fx, 0)
                    self.assertLessEqual(fx + fw, screen_w, "the whole frame is on the screen")
                    self.assertLessEqual(fy + fh, screen_h)
                    cx, cy, cw, ch = self.client(shown)
                    self.assertEqual((cw, ch), (min(width, screen_w - (fw - cw)), min(height, screen_h - (fh - ch))),
                                     "the picture's size, cut to the work area")
                finally:
                    os.remove(picture)
            return scenario

        def save_and_restart(p, window):
            self.display.run("wmctrl", "-i", "-r", str(window), "-e", "0,150,120,400,300")
            wait_for(lambda: self.client(window)[2:] == (400, 300), what="the new size")
            saved = self.frame(window)
            self.menu(window, "Down", "Return")  # "Settings..."
            wait_for(lambda: self.shown("--name", "^Settings$"), what="the Settings dialog")
            wait_for(lambda: self.display.run("xdotool", "getwindowfocus").stdout.strip()
                     in self.shown("--name", "^Settings$"), what="the dialog with the keyboard focus")
            # To "Save", as the Settings suite goes there.
            self.display.run("xdotool", "key", "--delay", "60", "Tab", "space", *(["Tab"] * 9), "space")
            # Started with a profile beside it: the Save goes there.
            ini = os.path.join(p.dir, "ZENTOLO.INI")
            wait_for(lambda: os.path.exists(ini) and "prio=" in open(ini).read(), what="the saved profile")
            with open(ini) as f:
                text = f.read()
            self.assertIn("sizex=" + struct.pack("<i", saved[2]).hex(), text, "the decorated frame's width")
            self.assertIn("sizey=" + struct.pack("<i", saved[3]).hex(), text, "the decorated frame's height")
            p.close()
            self.programs.remove(p)
            wait_for(lambda: not p.windows(), what="the first program's windows to go")
            r = self.start(profile=text)
            again = r.window()
            wait_for(lambda: self.frame(again)[2:] == saved[2:], what="the same frame size after the restart")
            wait_for(lambda: r.title(again) == "Zentolo", what="the end of the calculation")
            self.assertEqual(self.frame(again)[2:], saved[2:], "the frame keeps the saved size")

        scenarios = [
            ("maximise by the window manager, then restore", maximise(self.maximise_by_wmctrl)),
            ("maximise by a double-click on the title bar, then restore", maximise(self.maximise_by_title_bar)),
            ("full screen by the window manager, then back",
             maximise(lambda window: self.display.run("wmctrl", "-i", "-r", str(window), "-b", "add,fullscreen"),
                      "fullscreen")),
            ("five moves and resizes by the window manager", moves_and_resizes),
            ("a picture larger than the screen", load(3000, 2000)),
            ("a picture whose frame would reach above the top", load(400, 900)),
            ("Settings Save, then a restart", save_and_restart),
        ]
        for what, scenario in scenarios:
            with self.subTest(what):
                p = self.start(profile=STRETCH)
                window = p.window()
                wait_for(lambda: p.title(window) == "Zentolo" and self.extents(window), what="the first picture")
                scenario(p, window)
                for q in list(self.programs):
                    q.close()
                    self.programs.remove(q)

    def test_at_a_scale_factor_the_frame_keeps_its_client(self):
        # The profile's frame size gives the same client in device pixels at
        # every scale; where the scale cannot give a length exactly (Qt asks
        # the window manager for steps of 2 device pixels at 1.5), a pixel
        # more, never less.
        for scale in ("1", "1.5", "2"):
            with self.subTest(scale=scale):
                p = self.start(profile=STRETCH, env={"QT_SCALE_FACTOR": scale})
                window = p.window()
                left, right, top, bottom = wait_for(lambda: self.extents(window), what="the frame's decorations")
                want = (320 - left - right, 240 - top - bottom)
                spare = 0 if scale == "1" else 1

                def fits():
                    _, _, w, h = self.client(window)
                    return 0 <= w - want[0] <= spare and 0 <= h - want[1] <= spare and (w, h)
                try:
                    w, h = wait_for(fits, timeout=10, what=f"a client of {want[0]}x{want[1]} device pixels")
                except AssertionError as e:
                    e.add_note(f"the client is {self.client(window)[2:]}")
                    raise
                self.assertShows(window, render([f"--size={w}x{h}"]))
                p.close()
                self.programs.remove(p)

    def centre(self, p, window):
        """The real part of the view's centre, from its title."""
        place = p.full_title(window).split(PLACE_SEPARATOR, 1)[1]
        return float(re.match(r"(\S+) [+-] \S+i, zoom", place).group(1))

    def test_a_view_stays_where_the_user_put_it(self):
        def picture(width, height):
            path = os.path.join(TMP, f"stay-{width}x{height}-{os.getpid()}.bmp")
            self.display.run(os.path.join(os.environ["ZENTOLO_BIN_DIR"], "zentolo-render"), "--force",
                             f"--size={width}x{height}", path)
            self.addCleanup(os.remove, path)
            return path

        def maximise_and_restore(p, window):
            # The region the view started with, at its first size, after
            # three rounds: no resize derives from the one before it.
            client = self.client(window)
            frame = self.frame(window)
            for _ in range(3):
                self.maximise_by_wmctrl(window)
                wait_for(lambda: self.client(window)[2] > client[2], what="the maximised frame")
                self.display.run("wmctrl", "-i", "-r", str(window), "-b", "remove,maximized_vert,maximized_horz")
                wait_for(lambda: self.frame(window) == frame, what="the frame back where it was")
            self.assertShows(window, render([f"--size={client[2]}x{client[3]}"]))

        def load(width, height):
            def scenario(p, window):
                path = picture(width, height)
                p.close()
                self.programs.remove(p)
                q = self.start(path)
                shown = q.window()
                name = os.path.basename(path)
                wait_for(lambda: q.full_title(shown) == "Zentolo" + PLACE_SEPARATOR + name,
                         what="the loaded picture")
                # The window manager's own steps are over well within this.
                time.sleep(1.5)
                self.assertEqual(q.full_title(shown), "Zentolo" + PLACE_SEPARATOR + name,
                                 "the view still shows the file's region")
                self.assertShows(shown, render([f"--size={width}x{height}"]), timeout=5)
            return scenario

        def drop(p, window):
            path = picture(500, 400)
            x, y, _, _ = self.frame(window)
            cx, cy, _, _ = self.client(window)
            with self.dragging([path], (cx + 100, cy + 100)):
                wait_for(lambda: self.client(window)[2:] == (500, 400), what="the dropped picture's size")
                self.assertShows(window, render(["--size=500x400"]))
                self.assertEqual(self.frame(window)[:2], (x, y), "the frame's top-left corner stays")

        def arrow_keys(p, window):
            pixel = 2.95 / self.client(window)[2]
            self.display.run("xdotool", "windowfocus", "--sync", str(window))

            def moved(action):
                before = self.centre(p, window)
                title = p.full_title(window)
                action()
                wait_for(lambda: p.full_title(window) != title and p.title(window) == "Zentolo",
                         what="the pass after the pan")
                return round((self.centre(p, window) - before) / pixel)

            self.assertEqual(moved(lambda: self.display.run("xdotool", "key", "Right")), 1, "a tap moves one pixel")
            start = time.monotonic()

            def hold():
                self.display.run("xdotool", "keydown", "Right")
                time.sleep(1.0)
                self.display.run("xdotool", "keyup", "Right")

            k = moved(hold)
            held = time.monotonic() - start
            # A few hundred pixels a second: a user can follow the picture.
            self.assertGreaterEqual(k, 20, "a held key moves on")
            self.assertLessEqual(k, 1000 * held, f"{k} pixels while the key was held {held:.2f} s")

        scenarios = [
            ("three maximises and restores give back the first region", maximise_and_restore),
            ("an 800 by 600 picture is shown as stored", load(800, 600)),
            ("a 1000 by 300 picture is shown as stored", load(1000, 300)),
            ("a dropped picture keeps the frame's top-left corner", drop),
            ("the arrow keys pan at a pace a user can follow", arrow_keys),
        ]
        for what, scenario in scenarios:
            with self.subTest(what):
                p = self.start()
                window = p.window()
                wait_for(lambda: p.title(window) == "Zentolo" and self.extents(window), what="the first picture")
                scenario(p, window)
                for q in list(self.programs):
                    q.close()
                    self.programs.remove(q)

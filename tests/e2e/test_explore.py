"""Exploring with real X input: the selection and its menu, zooming in the
same and in a new window, the context menu, panning, closing one view."""

import os
import subprocess
import threading
import time

from harness import E2ETest, TOOLS, profile_text, render, screenshot_bytes, title_state, wait_for


def zoom_in_region(centre, corner, proportional, cx=320, cy=240, region=(-2.2, 0.75, -1.2, 1.2)):
    """The zoom arithmetic, in the same order of double operations."""
    re_left, re_right, im_bottom, im_top = region
    x0, x1 = 2 * centre[0] - corner[0], corner[0]
    y0, y1 = 2 * centre[1] - corner[1], corner[1]
    w, h = re_right - re_left, im_top - im_bottom
    d = w / cx
    new_left, new_right = re_left + d * x0, re_left + d * x1
    if not proportional:
        e = h / cy
        return new_left, new_right, im_bottom + e * y0, im_bottom + e * y1
    m = im_bottom + (h / cy) * centre[1]
    half = ((new_right - new_left) * h / w) / 2.0
    return new_left, new_right, m - half, m + half


def selection_corner(centre, pointer, cx, cy):
    """The corner that a drag from the centre to the pointer gives with
    keep-proportional on (integer arithmetic, truncating)."""
    kx = centre[0] + abs(centre[0] - pointer[0])
    ky = centre[1] + abs(centre[1] - pointer[1])
    w, h = kx - centre[0], ky - centre[1]
    t = h * cx // cy
    if w < t:
        return centre[0] + t, ky
    return kx, centre[1] + w * cy // cx


def region_arg(r):
    return "--region=" + ",".join("%.17g" % v for v in r)


def zoom_out_region(r):
    re_left, re_right, im_bottom, im_top = r
    d, e = (re_right - re_left) / 2.0, (im_top - im_bottom) / 2.0
    return re_left - d, re_right + d, im_bottom - e, im_top + e


# Workers in the regular class, so that a loaded machine cannot starve them
# while the test waits for what they do.
REGULAR_WORKERS = profile_text(misc_prio=0)


def busy_seconds(proc, interval=1.0):
    """The processor time the program used over the interval, all threads."""
    def used():
        with open(f"/proc/{proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    before = used()
    time.sleep(interval)
    return used() - before


def goes_idle(p):
    """The program comes to use (almost) no processor time: no worker is
    still panning. An endless pan keeps one thread busy all the time."""
    wait_for(lambda: busy_seconds(p.proc) < 0.25, what="the program to go idle (the pan to end)")


class Titles:
    """Every title the display's top-level windows take, as (window, title),
    collected by x11_titles from before the program starts."""

    def __init__(self, display):
        self.proc = subprocess.Popen([os.path.join(TOOLS, "x11_titles")], env=display.env,
                                     stdout=subprocess.PIPE, text=True)
        assert self.proc.stdout.readline().strip() == "ready"
        self.seen = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            window, _, title = line.strip().partition(" ")
            with self.lock:
                self.seen.append((int(window, 16), title_state(title)))

    def of(self, window, since=0):
        with self.lock:
            return [t for w, t in self.seen[since:] if w == window]

    def count(self):
        with self.lock:
            return len(self.seen)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
            self.proc.stdout.close()


class ExploreTest(E2ETest):
    def origin(self, p, window):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def visible_windows(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--class", "zentolo", check=False).stdout
        return len(out.split())

    def drag(self, p, window, start, end):
        """A drag with button 1 in widget coordinates (origin top left)."""
        x, y = self.origin(p, window)
        self.display.run("xdotool", "mousemove", str(x + start[0]), str(y + start[1]), "mousedown", "1")
        for i in range(1, 5):
            mx = start[0] + (end[0] - start[0]) * i // 4
            my = start[1] + (end[1] - start[1]) * i // 4
            self.display.run("xdotool", "mousemove", str(x + mx), str(y + my), "sleep", "0.05")
        self.display.run("xdotool", "mouseup", "1")

    def keys(self, *names):
        self.display.run("xdotool", "key", "--delay", "80", *names)

    def second_view(self, p, first):
        """A second view over a selection of the first, moved clear of it;
        returns its window and its region."""
        windows = self.visible_windows()
        self.drag(p, first, (100, 100), (140, 70))
        wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
        self.keys("Down", "Down", "Down", "Down", "Right", "Down", "Return")
        frames = wait_for(lambda: p.windows() if len(p.windows()) == 2 else None, what="a second frame")
        second = [w for w in frames if w != first][0]
        self.display.run("xdotool", "windowmove", "--sync", str(second), "600", "100")
        region = zoom_in_region((100, 139), (140, 169), True)
        self.assertShows(second, render(["--size=320x240", region_arg(region)]))
        return second, region

    def watch_titles(self):
        titles = Titles(self.display)
        self.watchers.append(titles)
        return titles

    def setUp(self):
        super().setUp()
        self.watchers = []

    def tearDown(self):
        for titles in self.watchers:
            titles.close()  # before its display goes
        super().tearDown()

    def test_selection_menu_and_zoom_in_same_window(self):
        p = self.start()
        window = p.window()
        default = render(["--size=320x240"])
        self.assertShows(window, default)
        windows = self.visible_windows()
        # From (160, 120) to (200, 90) on the screen: in the window's own
        # coordinates (origin lower left) centre (160, 119), corner (200, 149).
        self.drag(p, window, (160, 120), (200, 90))
        wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
        # The band's left edge (x 120, top row y 90) is the picture inverted.
        # The menu may be up before the band's pixels reach the screen.
        points = ((120, 120), (150, 150), (120, 100))

        def band_missing():
            shot = screenshot_bytes(self.display, window)
            return [(qx, qy) for qx, qy in points
                    if shot[3 * (qy * 320 + qx):3 * (qy * 320 + qx) + 3]
                    != bytes(255 - b for b in default[2][3 * (qy * 320 + qx):3 * (qy * 320 + qx) + 3])]
        try:
            wait_for(lambda: not band_missing(), what="the band")
        except AssertionError:
            self.fail(f"the band is not shown at {band_missing()}")
        # Down to "Zoom in" and Enter: its default item, "Same Window".
        self.keys("Down", "Down", "Down", "Down", "Return")
        region = zoom_in_region((160, 119), (200, 149), True)
        self.assertShows(window, render(["--size=320x240", region_arg(region)]))
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")

    def test_new_window_and_closing_one_of_two(self):
        p = self.start()
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        windows = self.visible_windows()
        self.drag(p, window, (100, 100), (140, 70))
        wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
        # Into the cascade, then its second item.
        self.keys("Down", "Down", "Down", "Down", "Right", "Down", "Return")
        frames = wait_for(lambda: p.windows() if len(p.windows()) == 2 else None, what="a second frame")
        new = [w for w in frames if w != window][0]
        self.assertEqual(p.geometry(new), (320, 240))
        region = zoom_in_region((100, 139), (140, 169), True)
        self.assertShows(new, render(["--size=320x240", region_arg(region)]))
        subprocess.run([os.path.join(TOOLS, "x11_close"), str(new)], env=self.display.env, check=True)
        wait_for(lambda: len(p.windows()) == 1, what="one frame left")
        time.sleep(0.3)
        self.assertIsNone(p.proc.poll(), "the program goes on with the other view")

    def test_context_menu_has_zoom_in_disabled(self):
        p = self.start()
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        x, y = self.origin(p, window)
        windows = self.visible_windows()
        self.display.run("xdotool", "mousemove", str(x + 50), str(y + 50), "click", "3")
        wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
        # Four steps down skip the disabled "Zoom in" and reach "Zoom out".
        self.keys("Down", "Down", "Down", "Down", "Return")
        self.assertShows(window, render(["--size=320x240", "--region=-3.675,2.225,-2.4,2.4"]))

    def popup_menus(self):
        """The geometry (x, y) of each popup menu on the screen."""
        found = []
        for w in self.shown("--class", "zentolo"):
            out = self.display.run("xdotool", "getwindowname", w, check=False).stdout.strip()
            if not out.startswith("Zentolo"):
                found.append(self.origin(None, int(w)))
        return found

    def test_the_keyboard_opens_the_menu_and_reaches_every_item(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        x, y = self.origin(p, window)
        # (key, pointer in the window (origin top left) or None for far
        # outside, where the menu's corner goes, keys in the menu, what they
        # do). Without the pointer the corner is the client's centre (160,
        # 120), whose row is 119 from the top.
        cases = (
            ("Menu", None, (160, 119), ("Escape",), "closes"),
            ("shift+F10", (50, 40), (50, 40), ("Escape",), "closes"),
            ("Menu", (300, 200), (300, 200), ("Down", "Down", "Down", "Return"), "Fract1.bmp"),
            ("shift+F10", None, (160, 119), ("Down", "Down", "Down", "Down", "Return"), "zoom out"),
        )
        for key, pointer, corner, keys, outcome in cases:
            with self.subTest(key=key, pointer=pointer, outcome=outcome):
                px, py = (x + pointer[0], y + pointer[1]) if pointer else (1200, 1000)
                self.display.run("xdotool", "mousemove", str(px), str(py))
                # Without a window manager the keyboard follows the pointer
                # unless a window has it.
                self.display.run("xdotool", "windowfocus", "--sync", str(window))
                self.display.run("xdotool", "key", key)
                menus = wait_for(self.popup_menus, what="the popup menu")
                self.assertEqual(menus, [(x + corner[0], y + corner[1])])
                self.keys(*keys)
                wait_for(lambda: not self.popup_menus(), what="the menu to close")
                if outcome == "Fract1.bmp":
                    saved = os.path.join(p.dir, "Fract1.bmp")
                    # The rows and the 56-byte parameter trailer.
                    wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) == 54 + 240 * 960 + 56,
                             what="Fract1.bmp")
                    wait_for(lambda: p.title(window) == "Zentolo - saved " + os.path.realpath(saved),
                             what="the end of the save")
                elif outcome == "zoom out":
                    self.assertShows(window, render(["--size=320x240", "--region=-3.675,2.225,-2.4,2.4"]))

    def test_at_a_scale_factor_the_picture_and_the_pointer_are_in_device_pixels(self):
        # Each size and pointer position is one that the scale can give
        # exactly (a multiple of 3 device pixels at 1.5: Qt counts the
        # pointer in whole logical pixels).
        for scale, cx, cy, start, end in (("2", 640, 480, (320, 240), (400, 180)),
                                          ("1.5", 642, 480, (321, 240), (399, 180))):
            with self.subTest(scale=scale):
                p = self.start(profile=profile_text(Window_sizex=cx, Window_sizey=cy, misc_prio=0),
                               env={"QT_SCALE_FACTOR": scale})
                window = p.window()
                self.assertEqual(p.geometry(window), (cx, cy))
                self.assertShows(window, render([f"--size={cx}x{cy}"]))
                # A drag in device pixels zooms by the device pixels' arithmetic
                # (the window's rows count from the bottom).
                windows = self.visible_windows()
                self.drag(p, window, start, end)
                wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
                self.keys("Down", "Down", "Down", "Down", "Return")
                centre = (start[0], cy - 1 - start[1])
                corner = selection_corner(centre, (end[0], cy - 1 - end[1]), cx, cy)
                region = zoom_in_region(centre, corner, True, cx, cy)
                self.assertShows(window, render([f"--size={cx}x{cy}", region_arg(region)]))
                p.close()
                self.programs.remove(p)

    def test_a_held_arrow_key_pans_and_the_strip_is_computed_afterwards(self):
        p = self.start(profile=profile_text(Window_sizex=800, Window_sizey=600))
        window = p.window()
        before = render(["--size=800x600"])
        self.assertShows(window, before)
        # No window manager gives the frame the focus: the test does.
        self.display.run("xdotool", "windowfocus", "--sync", str(window))
        self.display.run("xdotool", "keydown", "Left", "sleep", "0.05", "keyup", "Left")
        old, stride = before[2], 3 * 800
        rows = (100, 300, 500)
        dx = 2.95 / 800
        strips = {}

        def strip_computed():
            # The picture moved right by whole pixels, reusing what was
            # computed, and the uncovered strip shows the region moved left
            # by as many pixels. Until the pan and the strip are done the
            # screen shows something else, so this is waited for.
            after = screenshot_bytes(self.display, window)
            if after == old or len(after) != len(old):
                return None
            shift = next((k for k in range(1, 800)
                          if all(after[r * stride + 3 * k:(r + 1) * stride] == old[r * stride:(r + 1) * stride - 3 * k]
                                 for r in rows)), None)
            if shift is None:
                return None
            if shift not in strips:
                strips[shift] = render(["--size=800x600",
                                        region_arg((-2.2 - shift * dx, 0.75 - shift * dx, -1.2, 1.2))])[2]
            moved = strips[shift]
            equal = sum(after[r * stride + 3 * x:r * stride + 3 * x + 3] == moved[r * stride + 3 * x:r * stride + 3 * x + 3]
                        for r in range(0, 600, 7) for x in range(shift))
            return equal / (len(range(0, 600, 7)) * shift) > 0.97
        wait_for(strip_computed, what="the view panned right by whole pixels and the strip computed for the moved region")
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the pan")

    def test_a_right_click_during_a_drag_leaves_no_drag_behind(self):
        p = self.start(profile=REGULAR_WORKERS)
        first = p.window()
        self.assertShows(first, render(["--size=320x240"]))
        second, region = self.second_view(p, first)
        # Button 1 down and dragging, button 3 pressed, button 1 released.
        x, y = self.origin(p, first)
        self.display.run("xdotool", "mousemove", str(x + 160), str(y + 120), "mousedown", "1")
        for i in range(1, 5):
            self.display.run("xdotool", "mousemove", str(x + 160 + 10 * i), str(y + 120 - 8 * i), "sleep", "0.05")
        self.display.run("xdotool", "mousedown", "3", "sleep", "0.2", "mouseup", "1", "sleep", "0.2", "mouseup", "3")
        time.sleep(0.3)
        self.keys("Escape")
        time.sleep(0.3)
        # With no button held, moving over the first view drags nothing.
        before = screenshot_bytes(self.display, first)
        for mx, my in ((60, 60), (250, 200), (120, 40)):
            self.display.run("xdotool", "mousemove", str(x + mx), str(y + my), "sleep", "0.1")
        time.sleep(0.3)
        self.assertTrue(screenshot_bytes(self.display, first) == before, "no band follows the pointer")
        # A right click on the second view opens its own menu: "Zoom out" zooms it.
        windows = self.visible_windows()
        sx, sy = self.origin(p, second)
        self.display.run("xdotool", "mousemove", str(sx + 160), str(sy + 120), "click", "3")
        wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
        self.keys("Down", "Down", "Down", "Down", "Return")
        self.assertShows(second, render(["--size=320x240", region_arg(zoom_out_region(region))]))
        self.assertTrue(screenshot_bytes(self.display, first) == before, "the first view is unchanged")

    def test_a_pan_stops_when_the_popup_menu_takes_the_keyboard(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")
        x, y = self.origin(p, window)
        self.display.run("xdotool", "windowfocus", "--sync", str(window), "mousemove", str(x + 50), str(y + 50))
        windows = self.visible_windows()
        # Held Left; the menu opens and takes the keyboard; Left comes up there.
        self.display.run("xdotool", "keydown", "Left", "sleep", "0.2", "click", "3")
        wait_for(lambda: self.visible_windows() == windows + 1, what="the popup menu")
        self.display.run("xdotool", "keyup", "Left", "sleep", "0.2", "key", "Escape")
        # The worker leaves the pan, computes the uncovered band and rests.
        goes_idle(p)
        self.assertEqual(p.title(window), "Zentolo")

    def test_a_key_that_goes_up_in_another_view_stops_the_pan_of_the_first(self):
        titles = self.watch_titles()
        p = self.start(profile=REGULAR_WORKERS)
        first = p.window()
        self.assertShows(first, render(["--size=320x240"]))
        second, _ = self.second_view(p, first)
        wait_for(lambda: p.title(first) == "Zentolo" and p.title(second) == "Zentolo",
                 what="the end of both calculations")
        self.display.run("xdotool", "windowfocus", "--sync", str(first))
        since = titles.count()
        # Down in the first view, up in the second; quicker than the key's auto-repeat.
        self.display.run("xdotool", "keydown", "Left", "sleep", "0.2", "windowfocus", "--sync", str(second),
                         "keyup", "Left")
        goes_idle(p)
        self.assertEqual(p.title(first), "Zentolo")
        self.assertEqual(titles.of(second, since), [], "the second view saw no key and computed nothing")

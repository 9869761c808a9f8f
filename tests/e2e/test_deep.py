"""Below the doubles in the real program under a window manager: zooms by
the selection and the wheel from the default view, a saved picture loaded
back, a picture of zentolo-render's dropped on a view, an arrow-key pan and
the info overlay, each held to zentolo-render's picture of the line the
view's Ctrl+C copies."""

import os
import re
import subprocess
from decimal import Decimal, getcontext
from fractions import Fraction

from harness import BIN, E2ETest, PLACE_SEPARATOR, TOOLS, profile_text, render, screenshot_bytes, wait_for
from test_explore import goes_idle
from test_files import bmp_pixels, line_from

REGULAR_WORKERS = profile_text(misc_prio=0)
LINE = re.compile(r"zentolo re (\S+) (\S+) im (\S+) (\S+) limit (\d+) mode (\d+) seed (\d+) change (\d+)")

# A point of the seahorse valley with structure at every depth the zoom
# test reaches, where a limit of 10000 still leaves much of it in colour.
SEAHORSE = (Fraction("-0.743643887037158704752191506114774"), Fraction("0.131825904205311970493132056385139"))

# The centre of the deep benchmark's picture, to 120 digits; a picture
# 1.3e-100 wide there shows its structure at a limit of 20000.
getcontext().prec = 200
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "deep", "e113.loc")) as f:
    _loc = dict(line.strip().split("=", 1) for line in f if "=" in line)
DEEP_RE, DEEP_IM = Decimal(_loc["re"][:122]), Decimal(_loc["im"][:122])


def png_pixels(path):
    """A PNG file's pixels as RGB rows, top row first, and its size."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), rgb


def edges(line):
    """The line's edges as exact fractions (left, right, bottom, top)."""
    m = LINE.fullmatch(line)
    if not m:
        raise AssertionError(f"not a location line: {line!r}")
    return tuple(Fraction(v) for v in m.groups()[:4])


def deep_line(width, limit):
    """The line of a 320x240 picture at DEEP_RE + DEEP_IM i, width wide."""
    w, h = Decimal(width), Decimal(width) * 3 / 4
    return (f"zentolo re {DEEP_RE - w / 2} {DEEP_RE + w / 2} im {DEEP_IM - h / 2} {DEEP_IM + h / 2}"
            f" limit {limit} mode 0 seed 32 change 10")


class DeepTest(E2ETest):
    window_manager = True

    def setUp(self):
        super().setUp()
        self.offers = []

    def tearDown(self):
        for offer in self.offers:  # before their display goes
            if offer.poll() is None:
                offer.kill()
                offer.wait()
            offer.stdout.close()
        super().tearDown()

    def keys(self, *names):
        self.display.run("xdotool", "key", "--delay", "80", *names)

    def focused(self, p, window=None):
        window = window or p.window()
        self.display.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        self.display.run("xdotool", "windowfocus", "--sync", str(window))
        return window

    def offer(self, text):
        """The clipboard holds text, offered by another program until one
        takes the clipboard from it; that program's process."""
        proc = subprocess.Popen([os.path.join(TOOLS, "clipboard"), "set", text], env=self.display.env,
                                stdout=subprocess.PIPE)
        self.offers.append(proc)
        self.assertEqual(line_from(proc), "ready")
        return proc

    def copied(self, window):
        """The line the view's Ctrl+C copies: the clipboard is another's
        before, so that the copy is seen to have happened."""
        before = self.offer("nothing copied yet")
        self.focused(None, window)
        self.keys("ctrl+c")
        wait_for(lambda: before.poll() is not None, what="the view to take the clipboard")
        return self.display.run(os.path.join(TOOLS, "clipboard"), "get").stdout.rstrip("\n")

    def paste(self, window, line):
        """Ctrl+V of the line, once the view has taken it."""
        offer = self.offer(line)
        self.focused(None, window)
        self.keys("ctrl+v")
        self.assertIn("given", line_from(offer).split())

    def at_depth(self, p):
        """The view's window, settled at a place 1.3e-100 wide, and its line."""
        window = self.focused(p)
        wait_for(lambda: p.title(window) == "Zentolo", what="the first picture")
        self.paste(window, deep_line("1.3e-100", 20000))
        line = self.settled(window)
        left, right, bottom, top = edges(line)
        self.assertLess(abs((right - left) / Fraction("1.3e-100") - 1), Fraction(1, 100), line)
        return window, line

    def client(self, window):
        """The window's picture on the screen: its place and size, the
        window manager's choice."""
        out = self.display.run("xwininfo", "-id", str(window)).stdout
        v = {key.strip(): value.strip() for key, _, value in (line.partition(":") for line in out.splitlines())}
        return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]),
                int(v["Height"]))

    def settled(self, window):
        """The view's line, once the window shows zentolo-render's picture of it."""
        line = self.copied(window)
        cx, cy = self.client(window)[2:]
        self.assertShows(window, render([f"--size={cx}x{cy}", "--location=" + line]), timeout=30)
        return line

    def pixel_of(self, line, point, cx, cy):
        """The window pixel (origin top left) the point lies in, at that line's place."""
        left, right, bottom, top = edges(line)
        return int((point[0] - left) / (right - left) * cx), int((top - point[1]) / (top - bottom) * cy)

    def test_selection_and_wheel_zooms_go_below_the_doubles_and_show_the_render_of_the_line(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = self.focused(p)
        wait_for(lambda: p.title(window) == "Zentolo", what="the first picture")
        cx, cy = self.client(window)[2:]
        # The default region with a limit for the depth it ends at.
        self.paste(window, LINE.sub(lambda m: m.group(0).replace(f"limit {m.group(5)}", "limit 10000"),
                                    self.copied(window)))
        line = self.settled(window)
        self.assertEqual(edges(line)[:2], (Fraction("-2.2"), Fraction("0.75")))
        # Selections 16 pixels wide about the pixel of the point (a twentieth
        # of the width each), then the wheel there by batches of notches:
        # at the doubles, across (at about 3.6e-11 wide) and below.
        moves = [("select", 0)] * 7 + [("wheel", 4)] * 4 + [("select", 0), ("wheel", 4)]
        for move, notches in moves:
            x, y = self.pixel_of(line, SEAHORSE, cx, cy)
            self.assertTrue(0 <= x < cx and 0 <= y < cy, f"the point left the view at {line}")
            ox, oy = self.client(window)[:2]
            if move == "select":
                self.display.run("xdotool", "mousemove", str(ox + x), str(oy + y), "mousedown", "1")
                for i in range(1, 5):
                    self.display.run("xdotool", "mousemove", str(ox + x + 2 * i), str(oy + y - 3 * i // 2),
                                     "sleep", "0.05")
                before = len(self.shown("--class", "zentolo"))
                self.display.run("xdotool", "mouseup", "1")
                wait_for(lambda: len(self.shown("--class", "zentolo")) == before + 1, what="the popup menu")
                self.keys("Down", "Down", "Down", "Down", "Return")  # "Zoom in", Same Window
            else:
                self.display.run("xdotool", "mousemove", str(ox + x), str(oy + y), "click", "--repeat",
                                 str(notches), "--delay", "60", "4")
            previous, line = edges(line), self.settled(window)
            left, right, bottom, top = edges(line)
            # The point under the pointer stays there (the wheel) or becomes
            # the centre (the selection), also where the doubles' pixels
            # were not square and become square below them; the width
            # shrinks by the zoom's factor.
            d, e = (previous[1] - previous[0]) / cx, (previous[3] - previous[2]) / cy
            re, im = previous[0] + x * d, previous[2] + (cy - 1 - y) * e
            want = (x, cy - 1 - y) if move == "wheel" else (Fraction(cx, 2), Fraction(cy, 2))
            factor = 2 ** notches if move == "wheel" else Fraction(cx, 16)
            self.assertLess(abs((previous[1] - previous[0]) / (right - left) / factor - 1), Fraction(1, 1000),
                            f"the {move}'s width: {line}")
            self.assertLess(abs((re - left) / (right - left) * cx - want[0]), 1, f"the {move} about x {x}: {line}")
            self.assertLess(abs((im - bottom) / (top - bottom) * cy - want[1]), 1, f"the {move} about y {y}: {line}")
        left, right, bottom, top = edges(line)
        self.assertLess(right - left, Fraction("1e-15"))
        self.assertTrue(left < SEAHORSE[0] < right and bottom < SEAHORSE[1] < top, line)
        # Not a picture of one colour: the place's structure is on the screen
        # (of the 16 greys and black the default colours have).
        shot = screenshot_bytes(self.display, window)
        self.assertGreater(len({shot[i:i + 3] for i in range(0, len(shot), 3)}), 10)

    def test_a_picture_saved_at_depth_loads_back_at_its_place(self):
        p = self.start(profile=REGULAR_WORKERS)
        window, line = self.at_depth(p)
        cx, cy = self.client(window)[2:]
        picture = screenshot_bytes(self.display, window)
        self.keys("ctrl+s")
        saved = os.path.join(p.dir, "Fract1.bmp")
        wait_for(lambda: p.title(window) == "Zentolo - saved " + os.path.realpath(saved), what="the saved note")
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the note")
        self.assertEqual(bmp_pixels(saved), (cx, cy, picture))
        # By the command line: a second program's view.
        q = self.start(saved, profile=REGULAR_WORKERS)
        second = wait_for(lambda: [w for w in q.windows() if w != window] or None, what="the loading view")[0]
        wait_for(lambda: self.client(second)[2:] == (cx, cy), what="the loaded picture's size")
        self.assertShows(second, (cx, cy, picture))
        self.assertEqual(self.copied(second), line)
        # Computed afresh there (in by the + key and out again), the picture
        # is the file's.
        self.focused(None, second)
        self.keys("plus", "minus")
        self.assertEqual(self.settled(second), line)
        self.assertEqual(screenshot_bytes(self.display, second), picture)

    def drop(self, window, path, loaded):
        """A real drop of the file on the middle of the view, from a drag
        source that stays until loaded() has seen the view take it."""
        x, y, cx, cy = self.client(window)
        with self.dragging([path], (x + cx // 2, y + cy // 2)) as source:
            self.assertEqual(line_from(source), "dropped", path)
            loaded()

    def test_a_deep_picture_dropped_on_a_view_opens_at_its_place(self):
        p = self.start(profile=REGULAR_WORKERS)
        window, line = self.at_depth(p)
        cx, cy = self.client(window)[2:]
        # zentolo-render's pictures of the view's line, each carrying its place.
        paths = [os.path.join(p.dir, "deep." + ext) for ext in ("bmp", "png")]
        for path in paths:
            subprocess.run([os.path.join(BIN, "zentolo-render"), f"--size={cx}x{cy}", "--location=" + line, path],
                           check=True)
        picture = bmp_pixels(paths[0])
        self.assertEqual(png_pixels(paths[1]), picture)
        for path in paths:
            with self.subTest(os.path.basename(path)):
                # From elsewhere: the start's region.
                self.focused(None, window)
                self.keys("Home")
                self.assertNotEqual(self.settled(window), line)
                title = "Zentolo" + PLACE_SEPARATOR + os.path.basename(path)
                self.drop(window, path, lambda: wait_for(lambda: p.full_title(window) == title,
                                                         what="the title naming the dropped file"))
                self.assertShows(window, picture)
                self.assertEqual(self.copied(window), line)

    def test_an_arrow_key_pan_at_depth_shows_the_render_of_the_moved_place(self):
        p = self.start(profile=REGULAR_WORKERS)
        window, line = self.at_depth(p)
        cx, cy = self.client(window)[2:]
        for key in ("Right", "Down"):
            with self.subTest(key):
                before = edges(line)
                self.display.run("xdotool", "keydown", key, "sleep", "0.3", "keyup", key)
                goes_idle(p)
                line = self.settled(window)
                after = edges(line)
                s = (before[1] - before[0]) / cx
                moved = [(a - b) / s for a, b in zip(after, before)]
                # By whole pixels on the key's axis, the same size.
                axis = 0 if key == "Right" else 2
                self.assertNotEqual(round(moved[axis]), 0, line)
                self.assertLess(abs(moved[axis] - round(moved[axis])), Fraction(1, 1000), line)
                self.assertLess(abs(moved[axis + 1] - moved[axis]), Fraction(1, 1000), line)
                self.assertLess(max(abs(moved[2 - axis]), abs(moved[3 - axis])), Fraction(1, 1000), line)

    def zoom_line_shown(self, window, text):
        """The overlay's third line on the screen is text: the pixels its
        glyphs make white there are white, and no others in its rows."""
        cx, cy = self.client(window)[2:]
        drawn = self.display.run(os.path.join(TOOLS, "text_mask"), str(cx), str(cy), "\n\n" + text).stdout.split()
        rows = [y for y, row in enumerate(drawn) if "#" in row]
        # A little past its end, still on the plate the longer centre line makes.
        right = max(row.rindex("#") for row in drawn if "#" in row) + 20
        shot = screenshot_bytes(self.display, window)
        for y in range(rows[0], rows[-1] + 1):
            seen = "".join("#" if shot[3 * (y * cx + x):3 * (y * cx + x) + 3] == b"\xff\xff\xff" else "."
                           for x in range(right))
            if seen != drawn[y][:right]:
                return False
        return True

    def test_the_info_overlay_at_depth_gives_the_zoom_as_a_power_of_ten(self):
        p = self.start(profile=REGULAR_WORKERS)
        window, line = self.at_depth(p)
        picture = screenshot_bytes(self.display, window)
        # The title names the same zoom beside the centre.
        self.assertTrue(p.full_title(window).endswith(", zoom 1.3e-100"), p.full_title(window))
        self.keys("i")
        wait_for(lambda: self.zoom_line_shown(window, "zoom 1.3e-100"), what="the overlay's zoom line")
        # The comparison tells near texts apart.
        for other in ("zoom 1.3e-10", "zoom 1.8e-100", "zoom 1.3e+100"):
            self.assertFalse(self.zoom_line_shown(window, other), other)
        cx = self.client(window)[2]
        self.assertEqual(screenshot_bytes(self.display, window)[-3 * cx:], picture[-3 * cx:],
                         "the bottom row is the picture's")
        self.keys("i")
        self.assertShows(window, (cx, len(picture) // (3 * cx), picture))

"""Finding one's way with real X input: Back and Forward by keys and mouse
buttons, Save BMP from the keyboard, the info overlay over the picture."""

import os

from harness import E2ETest, profile_text, render, screenshot_bytes, wait_for
from test_explore import region_arg, zoom_out_region

REGULAR_WORKERS = profile_text(misc_prio=0)
DEFAULT = (-2.2, 0.75, -1.2, 1.2)


class NavigateTest(E2ETest):
    def focused(self, p):
        window = p.window()
        self.display.run("xdotool", "windowfocus", "--sync", str(window))
        return window

    def keys(self, *names):
        self.display.run("xdotool", "key", "--delay", "80", *names)

    def test_back_after_a_zoom_gives_the_earlier_picture_and_forward_the_later(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = self.focused(p)
        default = render(["--size=320x240"])
        self.assertShows(window, default)
        zoomed_out = render(["--size=320x240", region_arg(zoom_out_region(DEFAULT))])
        self.keys("minus")
        self.assertShows(window, zoomed_out)
        self.keys("BackSpace")
        self.assertShows(window, default)
        self.keys("alt+Right")
        self.assertShows(window, zoomed_out)
        # Mouse button 8 goes back, 9 forward.
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        v = dict(line.split("=", 1) for line in out.split())
        self.display.run("xdotool", "mousemove", str(int(v["X"]) + 50), str(int(v["Y"]) + 50), "click", "8")
        self.assertShows(window, default)
        self.display.run("xdotool", "click", "9")
        self.assertShows(window, zoomed_out)

    def test_ctrl_s_writes_fract1_and_the_overlay_stays_out_of_it(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = self.focused(p)
        default = render(["--size=320x240"])
        self.assertShows(window, default)
        # The overlay covers the top left corner of the picture on the screen.
        self.keys("i")
        width = 320 * 3
        wait_for(lambda: screenshot_bytes(self.display, window)[20 * width:20 * width + 60]
                 != default[2][20 * width:20 * width + 60], what="the overlay")
        shot = screenshot_bytes(self.display, window)
        self.assertEqual(shot[-width:], default[2][-width:], "the bottom row is the picture's")
        self.keys("ctrl+s")
        path = os.path.join(p.dir, "Fract1.bmp")
        wait_for(lambda: os.path.exists(path), what="Fract1.bmp")
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the save")
        saved = render(["--size=320x240"])
        with open(path, "rb") as f:
            data = f.read()
        stride = (320 * 3 + 3) // 4 * 4
        rows = [data[54 + y * stride:54 + y * stride + 960] for y in range(239, -1, -1)]
        rgb = b"".join(bytes(b for i in range(0, 960, 3) for b in (r[i + 2], r[i + 1], r[i])) for r in rows)
        self.assertEqual(rgb, saved[2], "the file holds the picture without the overlay")

    def test_a_copied_location_pasted_later_gives_its_picture_again(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = self.focused(p)
        default = render(["--size=320x240"])
        self.assertShows(window, default)
        self.keys("ctrl+c", "minus")
        self.assertShows(window, render(["--size=320x240", region_arg(zoom_out_region(DEFAULT))]))
        self.keys("ctrl+v")
        self.assertShows(window, default)

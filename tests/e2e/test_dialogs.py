"""The Settings and About dialogs with real X input."""

import os
import struct

from harness import E2ETest, render, screenshot_bytes, wait_for


def in_colour(rgb):
    """Some pixel is not a grey."""
    return rgb[0::3] != rgb[1::3] or rgb[1::3] != rgb[2::3]


def uncovered(rgb, width, height, cover):
    """The RGB bytes of a width x height picture outside the rectangle
    cover = (x, y, w, h), in the picture's coordinates."""
    x0, y0 = max(cover[0], 0), max(cover[1], 0)
    x1, y1 = min(cover[0] + cover[2], width), min(cover[1] + cover[3], height)
    out = bytearray()
    for y in range(height):
        row = rgb[3 * width * y:3 * width * (y + 1)]
        out += row if not y0 <= y < y1 else row[:3 * x0] + row[3 * x1:]
    return bytes(out)


class DialogsTest(E2ETest):
    def box(self, window):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        v = dict(line.split("=", 1) for line in out.split())
        return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])

    def dialog(self, title, besides=None):
        """The dialog of that title once it is shown and has the keyboard:
        keys sent before then would be lost."""
        def focused():
            focus = self.display.run("xdotool", "getwindowfocus", check=False).stdout.strip()
            return focus in self.shown("--name", f"^{title}$") and focus != str(besides) and focus
        return wait_for(focused, what=f"the {title} dialog with the keyboard focus")

    def test_a_higher_limit_from_the_slider_recomputes_the_picture(self):
        p = self.start()
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        self.menu(window, "Down", "Return")  # "Settings..."
        self.dialog("Settings")
        # The limit slider has the focus: ten steps right is position 20, 1000.
        self.display.run("xdotool", "key", "--delay", "40", *(["Right"] * 10), "Return")
        self.assertShows(window, render(["--size=320x240", "--limit=1000"]))
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")

    def test_save_writes_the_profile_and_a_restart_uses_it(self):
        p = self.start()
        window = p.window()
        self.display.run("xdotool", "windowsize", str(window), "400", "300")
        wait_for(lambda: p.geometry(window) == (400, 300), what="the new size")
        self.menu(window, "Down", "Return")
        settings = self.box(self.dialog("Settings"))
        # B/W off (colours), then on to "Save": Tab goes through every control from the top and
        # along each row, and "Save" is the last one.
        self.display.run("xdotool", "key", "--delay", "60", "Tab", "space", *(["Tab"] * 9), "space")
        # The profile is written key by key; the new colours are asked for
        # only after the last key, so a picture in colour means it is complete.
        # The dialog has colours of its own: only the part of the window it
        # never covered counts.
        x, y, width, height = self.box(window)
        cover = (settings[0] - x, settings[1] - y, settings[2], settings[3])
        wait_for(lambda: in_colour(uncovered(screenshot_bytes(self.display, window), width, height, cover)),
                 what="the picture in colour beside the dialog")
        # An installed program: the user's place, nothing beside it.
        with open(p.user_profile) as f:
            text = f.read()
        self.assertFalse(os.path.exists(os.path.join(p.dir, "ZENTOLO.INI")))
        self.assertIn("sizex=" + struct.pack("<i", 400).hex(), text)
        self.assertIn("sizey=" + struct.pack("<i", 300).hex(), text)
        self.assertIn("mode=" + struct.pack("<i", 2).hex(), text)
        self.assertEqual(len([line for line in text.splitlines() if "=" in line]), 7, "the seven keys, no limit")
        p.close()
        self.programs.remove(p)
        wait_for(lambda: not p.windows(), what="the first program's windows to go")
        # Started again with that profile beside it.
        r = self.start(profile=text)
        again = r.window()
        self.assertEqual(r.geometry(again), (400, 300))
        self.assertShows(again, render(["--size=400x300", "--mode=2"]))

    def test_about_opens_and_closes(self):
        p = self.start()
        window = p.window()
        self.menu(window, "Down", "Down", "Return")  # "About..."
        self.dialog("Zentolo", besides=window)
        # The view's title tells its place after "Zentolo": the box alone is "Zentolo".
        wait_for(lambda: len(self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Zentolo$",
                                              check=False).stdout.split()) == 1, what="the About box")
        self.display.run("xdotool", "key", "space")
        wait_for(lambda: len(self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Zentolo$",
                                              check=False).stdout.split()) == 0, what="the About box to close")
        self.assertIsNone(p.proc.poll())

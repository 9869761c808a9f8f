"""The Settings and About dialogs with real X input."""

import os
import struct
import time

from harness import E2ETest, render, wait_for


class DialogsTest(E2ETest):
    def menu(self, window, *keys):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        v = dict(line.split("=", 1) for line in out.split())
        self.display.run("xdotool", "mousemove", str(int(v["X"]) + 40), str(int(v["Y"]) + 40), "click", "3")
        time.sleep(0.3)
        self.display.run("xdotool", "key", "--delay", "80", *keys)

    def dialog(self, title):
        return wait_for(lambda: self.display.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$",
                                                 check=False).stdout.split(), what=f"the {title} dialog")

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
        self.dialog("Settings")
        # B/W off (colours), then on to "Save": the last tab stop is "Idle Priority", and "Save",
        # which has none, is the next control of its group.
        self.display.run("xdotool", "key", "--delay", "60", "Tab", "space", *(["Tab"] * 5), "Down", "space")
        profile = os.path.join(p.dir, "ZENTOLO.INI")
        # The profile is replaced once per key: wait for the last of the seven.
        def keys():
            with open(profile) as f:
                return [line for line in f.read().splitlines() if "=" in line]
        wait_for(lambda: os.path.exists(profile) and len(keys()) >= 7, what="ZENTOLO.INI beside the program")
        with open(profile) as f:
            text = f.read()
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
        wait_for(lambda: len(self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Zentolo$",
                                              check=False).stdout.split()) == 2, what="the About box")
        self.display.run("xdotool", "key", "space")
        wait_for(lambda: len(self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Zentolo$",
                                              check=False).stdout.split()) == 1, what="the About box to close")
        self.assertIsNone(p.proc.poll())

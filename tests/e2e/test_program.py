"""The program as a user meets it: start, picture, titles, resize, close,
and the profile beside the program."""

import os
import subprocess
import threading

from harness import E2ETest, TOOLS, profile_text, render, title_state, wait_for


class ProgramTest(E2ETest):
    def test_shows_the_default_picture_and_ends_on_close_with_exit_code_0(self):
        p = self.start()
        window = p.window()
        self.assertEqual(p.geometry(window), (320, 240))
        self.assertShows(window, render(["--size=320x240"]))
        wait_for(lambda: p.title(window) == "Zentolo", what="the title Zentolo")
        # The frame icon: both pictures of the icon resource reach the window manager.
        icon = self.display.run("xprop", "-id", str(window), "_NET_WM_ICON").stdout
        self.assertIn("Icon (32 x 32)", icon)
        self.assertIn("Icon (40 x 40)", icon)
        # The window's class is the one the desktop entry names, so that a
        # dock groups the views under the program's icon.
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "data", "org.zentolo.Zentolo.desktop")) as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        wm_class = self.display.run("xprop", "-id", str(window), "WM_CLASS").stdout
        self.assertEqual(wm_class.split("=", 1)[1].split(",")[-1].strip().strip('"'), entry.get("StartupWMClass"))
        subprocess.run([os.path.join(TOOLS, "x11_close"), str(window)], env=self.display.env, check=True)
        self.assertEqual(p.proc.wait(20), 0)

    def test_title_shows_the_calculation(self):
        watcher = subprocess.Popen([os.path.join(TOOLS, "x11_titles")], env=self.display.env,
                                   stdout=subprocess.PIPE, text=True)
        titles = []
        reader = None
        try:
            self.assertEqual(watcher.stdout.readline().strip(), "ready")
            # The titles as they come, without blocking the test.
            reader = threading.Thread(target=lambda: titles.extend(
                title_state(line.split(" ", 1)[1].rstrip("\n")) for line in watcher.stdout if " " in line), daemon=True)
            reader.start()
            # A large frame on one core, so that the calculation lasts a
            # while: the watcher reads each title when it hears of its
            # change, and a pass shorter than that reading leaves only the
            # title after it. The program's threads, all started after
            # this, keep the core.
            p = self.start(profile=profile_text(Window_sizex=1200, Window_sizey=1000))
            os.sched_setaffinity(p.proc.pid, {min(os.sched_getaffinity(0))})
            window = p.window()
            wait_for(lambda: p.title(window) == "Zentolo" and p.geometry(window) == (1200, 1000),
                     what="the end of the calculation")

            def back_after_calculating(seen):
                if "Zentolo calculating..." not in seen:
                    return False
                last = len(seen) - 1 - seen[::-1].index("Zentolo calculating...")
                return "Zentolo" in seen[last:]
            # The title reads Zentolo before the calculation begins too: wait
            # until the watcher has seen it come back after the calculation.
            try:
                wait_for(lambda: back_after_calculating(list(titles)), what="the titles")
            except AssertionError:
                pass
        finally:
            watcher.terminate()
            watcher.wait()
            if reader:
                reader.join(10)
        seen = list(titles)
        self.assertIn("Zentolo calculating...", seen)
        self.assertTrue(back_after_calculating(seen), "the title goes back to Zentolo after the calculation")

    def test_resize_recomputes_with_the_proportions_kept(self):
        p = self.start()
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        self.display.run("xdotool", "windowsize", str(window), "640", "240")
        wait_for(lambda: p.geometry(window) == (640, 240), what="the new size")
        # 640 by 240 from 320 by 240: the real range grows by 2 about its centre.
        self.assertShows(window, render(["--size=640x240", "--region=-3.675,2.225,-1.2,1.2"]))

    def test_frame_size_comes_from_the_profile_beside_the_program(self):
        p = self.start(profile=profile_text(Window_sizex=500, Window_sizey=400))
        window = p.window()
        self.assertEqual(p.geometry(window), (500, 400))
        self.assertShows(window, render(["--size=500x400"]))

    def test_colour_settings_come_from_the_profile(self):
        p = self.start(profile=profile_text(color_mode=3, color_seed=7, color_change=15))
        window = p.window()
        self.assertShows(window, render(["--size=320x240", "--mode=3", "--seed=7", "--change=15"]))

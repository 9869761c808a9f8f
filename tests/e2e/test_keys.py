"""Held keys as the X server repeats them."""

import os
import subprocess
import threading
import time

from harness import E2ETest, TOOLS, profile_text, render, title_state, wait_for


class KeysTest(E2ETest):
    def test_a_held_arrow_key_is_one_press_and_one_release(self):
        # The worker pans until a message reaches it; a release or a new press
        # while the key is held would stop the pan and begin a calculation,
        # which the title shows. The server repeats a held key after 660 ms,
        # every 40 ms.
        watcher = subprocess.Popen([os.path.join(TOOLS, "x11_titles")], env=self.display.env,
                                   stdout=subprocess.PIPE, text=True)
        titles = []
        reader = threading.Thread(target=lambda: titles.extend(title_state(line.strip()) for line in watcher.stdout))
        try:
            self.assertEqual(watcher.stdout.readline().strip(), "ready")
            reader.start()
            p = self.start(profile=profile_text(Window_sizex=1200, Window_sizey=1000))
            window = p.window()
            self.assertShows(window, render(["--size=1200x1000"]))

            def settled():
                # The last calculation has ended and no title follows it.
                seen = len(titles)
                time.sleep(0.5)
                return len(titles) == seen and titles[-1].endswith(" Zentolo")

            wait_for(settled, what="the end of the calculation")
            self.display.run("xdotool", "windowfocus", "--sync", str(window))
            for hold in (1.5, 0.05):
                before = len(titles)
                self.display.run("xdotool", "keydown", "Right")
                time.sleep(hold)
                held = titles[before:]
                self.display.run("xdotool", "keyup", "Right")
                wait_for(lambda: len(titles) > before + len(held), what="the calculation after the release")
                wait_for(settled, what="the end of the calculation")
                self.assertFalse([t for t in held if t.endswith("calculating...")],
                                 f"the pan ran undisturbed for {hold} s while the key was held")
        finally:
            watcher.terminate()
            reader.join(10)

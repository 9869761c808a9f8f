"""Pictures on disk: "Save BMP" from the menu, loading from the command line,
a refused file's message box, a real drop from a drag source, and what a
save leaves when the program is told to end or meets a file-size limit."""

import os
import resource
import select
import signal
import subprocess
import time

from harness import E2ETest, TMP, profile_text, render, screenshot_bytes, wait_for

ATTRIBUTE = "user.Zentolo.Mandelparams"


def bmp_pixels(path):
    """A BMP file's pixels as RGB rows, top row first."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = data[54 + y * stride:54 + y * stride + 3 * width]
        for i in range(0, len(row), 3):
            out += bytes((row[i + 2], row[i + 1], row[i]))
    return width, height, bytes(out)


def line_from(proc, timeout=20.0):
    """The next line the process prints, without waiting for ever."""
    fd, data = proc.stdout.fileno(), b""
    deadline = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        if not select.select([fd], [], [], max(deadline - time.monotonic(), 0))[0]:
            raise AssertionError(f"timed out waiting for a line from {proc.args[0]}")
        chunk = os.read(fd, 64)
        if not chunk:
            break
        data += chunk
    return data.decode().strip()


class FilesTest(E2ETest):
    def test_save_writes_the_view_and_the_file_loads_back(self):
        p = self.start()
        window = p.window()
        picture = render(["--size=320x240"])
        self.assertShows(window, picture)
        self.menu(window, "Down", "Down", "Down", "Return")  # "Save BMP"
        saved = os.path.join(p.dir, "Fract1.bmp")
        # The rows, then the 56-byte trailer that keeps the parameters in a copy.
        wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) == 54 + 240 * 960 + 56, what="Fract1.bmp")
        wait_for(lambda: p.title(window) == "Zentolo - saved " + os.path.realpath(saved),
                 what="the title telling where the picture went")
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the note")
        self.assertEqual(bmp_pixels(saved)[2], screenshot_bytes(self.display, window))
        value = os.getxattr(saved, ATTRIBUTE)
        self.assertEqual(len(value), 48)
        identify = subprocess.run(["identify", saved], capture_output=True, text=True, check=True).stdout
        self.assertIn("BMP3 320x240", identify)
        # A second save takes the next number.
        self.menu(window, "Down", "Down", "Down", "Return")
        wait_for(lambda: os.path.exists(os.path.join(p.dir, "Fract2.bmp")), what="Fract2.bmp")
        # Started with the file, a view shows it at once, computing nothing.
        q = self.start(saved)
        second = wait_for(lambda: [w for w in q.windows() if w != window] or None, what="the loading view")[0]
        self.assertShows(second, bmp_pixels(saved))

    def test_a_file_without_the_attribute_is_refused_in_a_box_and_the_view_works(self):
        plain = os.path.join(TMP, "plain-%d.bmp" % os.getpid())
        subprocess.run([os.path.join(os.environ["ZENTOLO_BIN_DIR"], "zentolo-render"), "--force", plain],
                       check=True)
        os.removexattr(plain, ATTRIBUTE)
        os.truncate(plain, os.path.getsize(plain) - 56)  # and without the trailer: another program's BMP
        try:
            p = self.start(plain)
            box = wait_for(lambda: self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                                    os.path.basename(plain), check=False).stdout.split(),
                           what="the message box titled with the file name")
            self.assertTrue(box)
            # OK closes the box (without a window manager the test gives it the focus).
            def box_gone():
                if not self.display.run("xdotool", "search", "--onlyvisible", "--name", os.path.basename(plain),
                                        check=False).stdout.split():
                    return True
                self.display.run("xdotool", "windowfocus", box[0], check=False)
                self.display.run("xdotool", "key", "Return", check=False)
                time.sleep(0.3)
                return False
            wait_for(box_gone, what="the box to close")
            window = wait_for(lambda: [w for w in p.windows()] or None, what="the view")[0]
            # The view computes the default region as if no file had been named.
            self.assertShows(window, render(["--size=320x240"]))
        finally:
            os.remove(plain)

    def test_a_dropped_picture_is_loaded_and_two_files_are_refused(self):
        picture = os.path.join(TMP, "drop-%d.bmp" % os.getpid())
        subprocess.run([os.path.join(os.environ["ZENTOLO_BIN_DIR"], "zentolo-render"), "--force", "--mode=2",
                        "--region=-0.8,-0.6,0,0.15", picture], check=True)
        try:
            p = self.start()
            window = p.window()
            self.assertShows(window, render(["--size=320x240"]))
            for files, outcome, expected in (([picture, picture], "refused", render(["--size=320x240"])),
                                             ([picture], "dropped", bmp_pixels(picture))):
                out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
                t = dict(line.split("=", 1) for line in out.split())
                with self.dragging(files, (int(t["X"]) + 160, int(t["Y"]) + 120)) as source:
                    self.assertEqual(line_from(source), outcome, f"the drop of {len(files)} files")
                    self.assertShows(window, expected)
        finally:
            os.remove(picture)

    def test_an_ending_signal_during_a_save_leaves_no_picture_that_is_not_whole(self):
        # A large picture, so that its save lasts a while.
        picture = os.path.join(TMP, "large-%d.bmp" % os.getpid())
        subprocess.run([os.path.join(os.environ["ZENTOLO_BIN_DIR"], "zentolo-render"), "--force", "--size=4000x3000",
                        picture], check=True)
        try:
            with open(picture, "rb") as f:
                rows = f.read()[54:]
            for sig in (signal.SIGTERM, signal.SIGINT):
                p = self.start(picture)
                window = p.window()
                # Larger than the screen: the frame is cut to it.
                wait_for(lambda: p.geometry(window) == (1280, 1024) and p.title(window) == "Zentolo",
                         what="the end of the load")
                before = set(os.listdir(p.dir))
                self.menu(window, "Down", "Down", "Down", "Return")  # "Save BMP"
                deadline = time.monotonic() + 20
                while not set(os.listdir(p.dir)) - before and time.monotonic() < deadline:
                    pass
                p.proc.send_signal(sig)
                self.assertEqual(p.proc.wait(20), -sig, "the program ends as the signal says")
                left = set(os.listdir(p.dir)) - before
                self.assertLessEqual(left, {"Fract1.bmp"}, "nothing but a whole picture is left")
                if left:
                    with open(os.path.join(p.dir, "Fract1.bmp"), "rb") as f:
                        self.assertTrue(f.read()[54:] == rows, "the whole picture")
        finally:
            os.remove(picture)

    def test_a_save_beyond_the_file_size_limit_fails_in_a_box_and_the_program_goes_on(self):
        p = self.start()
        window = p.window()
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")
        before = set(os.listdir(p.dir))
        resource.prlimit(p.proc.pid, resource.RLIMIT_FSIZE, (65536, 65536))
        self.menu(window, "Down", "Down", "Down", "Return")  # "Save BMP": 230 KB
        wait_for(lambda: p.proc.poll() is not None or self.display.run(
            "xdotool", "search", "--onlyvisible", "--name", "^Error$", check=False).stdout.split(),
                 what="the message box")
        self.assertIsNone(p.proc.poll(), "the program goes on")
        self.assertEqual(set(os.listdir(p.dir)), before, "no file is left")

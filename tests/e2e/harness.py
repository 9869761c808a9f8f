"""The real program on a private Xvfb display: start it, find its windows,
take screenshots, send real X input, and compare with zentolo-render.

A failing test keeps what it saw in a directory of the build tree: the
display at the moment of failure, the last screenshots of each window, the
window tree, and the program's and Xvfb's output."""

import collections
import contextlib
import functools
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import types
import unittest

BIN = os.environ.get("ZENTOLO_BIN_DIR", "")
TOOLS = os.environ.get("ZENTOLO_E2E_TOOLS", "")
TMP = os.environ.get("ZENTOLO_E2E_TMP", tempfile.gettempdir())
ARTEFACTS = os.environ.get("ZENTOLO_E2E_ARTEFACTS", os.path.join(TMP, "e2e-artefacts"))


def wait_for(predicate, timeout=20.0, what="the condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Display:
    """A private Xvfb server, without a window manager unless asked for
    one (openbox, a reparenting one)."""

    def __init__(self, log_dir=None, window_manager=False, screen="1280x1024"):
        read_fd, write_fd = os.pipe()
        # -noreset: the server would otherwise reset when its last client
        # goes, and a program started at that moment could not connect.
        with open(os.path.join(log_dir, "Xvfb.log") if log_dir else os.devnull, "wb") as log:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_fd,), stdout=log, stderr=log)
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name, XDG_RUNTIME_DIR=TMP)
        # The last few different screenshots of each window, as PPM files' bytes.
        self.shots = collections.defaultdict(lambda: collections.deque(maxlen=6))
        self.wm = None
        if window_manager:
            with open(os.path.join(log_dir, "openbox.log") if log_dir else os.devnull, "wb") as log:
                self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)
            wait_for(lambda: self.run("wmctrl", "-m", check=False).returncode == 0, what="the window manager")

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, text=True)

    def close(self):
        if self.wm:
            self.wm.terminate()
            self.wm.wait(10)
        self.proc.terminate()
        self.proc.wait(10)


class Program:
    """zentolo, copied into a directory of its own so that the profile
    beside it belongs to the test. The copy is an installed program: it
    reads a profile beside it, and saves there only where one is already;
    else the user's place (user_profile) in the test's directory."""

    def __init__(self, display, args=(), profile=None, log_dir=None, env=None):
        self.display = display
        self.dir = tempfile.mkdtemp(prefix="e2e-", dir=TMP)
        self.exe = os.path.join(self.dir, "zentolo")
        shutil.copy(os.path.join(BIN, "zentolo"), self.exe)
        if profile is not None:
            with open(os.path.join(self.dir, "ZENTOLO.INI"), "w") as f:
                f.write(profile)
        # Files rather than pipes: nobody reads them while the program runs,
        # and a failing test keeps them.
        base = os.path.join(log_dir, os.path.basename(self.dir)) if log_dir else None
        with open(base + ".stdout" if base else os.devnull, "wb") as out, \
                open(base + ".stderr" if base else os.devnull, "wb") as err:
            # The user's own profile place lies in the test's directory too.
            env = dict(display.env, XDG_CONFIG_HOME=os.path.join(self.dir, "config"), **(env or {}))
            self.proc = subprocess.Popen([self.exe, *args], cwd=self.dir, env=env, stdout=out, stderr=err)
        self.user_profile = os.path.join(self.dir, "config", "zentolo", "ZENTOLO.INI")

    def windows(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Zentolo", check=False).stdout
        return [int(w) for w in out.split()]

    def window(self):
        return wait_for(lambda: (self.windows() or [None])[0], what="a visible Zentolo window")

    def title(self, window):
        """The title's state ("Zentolo", "Zentolo calculating...", ...),
        without the view's place that follows it."""
        return title_state(self.full_title(window))

    def full_title(self, window):
        return self.display.run("xdotool", "getwindowname", str(window), check=False).stdout.strip()

    def geometry(self, window):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def close(self, timeout=20):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout)
        shutil.rmtree(self.dir, ignore_errors=True)


# A view's title is its state, this dash, and where the view is.
PLACE_SEPARATOR = " \u2014 "


def title_state(title):
    return title.split(PLACE_SEPARATOR, 1)[0]


def screenshot_bytes(display, window):
    """The window's pixels as RGB rows, top row first; empty if it is gone."""
    ppm = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], env=display.env,
                         capture_output=True).stdout
    header = re.match(rb"P6\s+\d+\s+\d+\s+255\s", ppm)
    if not header:
        return b""
    shots = display.shots[window]
    if not shots or shots[-1] != ppm:
        shots.append(ppm)
    return ppm[header.end():]


def render(args):
    """zentolo-render's picture as rows of RGB bytes, top row first."""
    out = os.path.join(tempfile.mkdtemp(prefix="ref-", dir=TMP), "ref.bmp")
    subprocess.run([os.path.join(BIN, "zentolo-render"), *args, out], check=True)
    with open(out, "rb") as f:
        data = f.read()
    shutil.rmtree(os.path.dirname(out))
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = data[54 + y * stride:54 + y * stride + width * 3]
        rows.append(bytes(b for i in range(0, len(row), 3) for b in (row[i + 2], row[i + 1], row[i])))
    return width, height, b"".join(rows)


def profile_text(**values):
    """A ZENTOLO.INI with the given application/key values (4-byte integers)."""
    apps = {}
    for name, value in values.items():
        app, key = name.split("_")
        apps.setdefault(app, []).append(f"{key}={struct.pack('<i', value).hex()}")
    return "".join(f"[{app}]\n" + "\n".join(lines) + "\n" for app, lines in apps.items())


def keeping_artefacts(method):
    """The bound test method, which on failure first keeps what the display
    shows; as a method again, so that unittest can still name it alone."""
    @functools.wraps(method)
    def run(test):
        try:
            method()
        except unittest.SkipTest:
            raise
        except BaseException as e:
            test.failed = True
            try:
                test.keep_display()
            except Exception as keep_error:
                e.add_note(f"keeping the display failed: {keep_error!r}")
            e.add_note("e2e artefacts (screenshots, program output): " + test.artefacts)
            raise
    return run


class E2ETest(unittest.TestCase):
    # A suite that asks for a window manager, or another screen, says so here.
    window_manager = False
    screen = "1280x1024"

    def __init__(self, methodName="runTest"):
        super().__init__(methodName)
        method = getattr(self, methodName, None)
        if method is not None:
            setattr(self, methodName, types.MethodType(keeping_artefacts(method), self))

    def setUp(self):
        # Everything the test leaves is written here from the start, so that
        # a test killed by its time-out leaves the programs' output too.
        os.makedirs(ARTEFACTS, exist_ok=True)
        self.artefacts = os.path.join(ARTEFACTS, self.id())
        n = 1
        while True:
            try:
                os.mkdir(self.artefacts)
                break
            except FileExistsError:
                n += 1
                self.artefacts = os.path.join(ARTEFACTS, f"{self.id()}.{n}")
        self.failed = False
        self.display = Display(self.artefacts, self.window_manager, self.screen)
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.close()
        self.display.close()
        if not self.failed:
            shutil.rmtree(self.artefacts, ignore_errors=True)

    def keep_display(self):
        """The whole screen now, the windows' recent screenshots (oldest
        first), the window tree, and the files in the programs' directories."""
        for p in self.programs:
            kept = os.path.join(self.artefacts, os.path.basename(p.dir) + ".files")
            os.makedirs(kept, exist_ok=True)
            for name in os.listdir(p.dir):
                path = os.path.join(p.dir, name)
                if name != "zentolo" and os.path.isfile(path) and os.path.getsize(path) <= 16 << 20:
                    shutil.copy(path, kept)
        self.display.run("import", "-window", "root", os.path.join(self.artefacts, "display.png"), check=False)
        for window, shots in self.display.shots.items():
            for i, ppm in enumerate(shots, 1):
                with open(os.path.join(self.artefacts, f"window-{window:#x}-{i}.ppm"), "wb") as f:
                    f.write(ppm)
        tree = self.display.run("xwininfo", "-root", "-tree", check=False).stdout
        focus = self.display.run("xdotool", "getwindowfocus", check=False).stdout
        with open(os.path.join(self.artefacts, "windows.txt"), "w") as f:
            f.write(f"focus: {focus}\n{tree}")

    def start(self, *args, profile=None, env=None):
        """The program; env adds to its environment (QT_SCALE_FACTOR, ...)."""
        p = Program(self.display, args, profile, self.artefacts, env)
        self.programs.append(p)
        return p

    def shown(self, *search):
        """The visible windows that `xdotool search` finds with these options."""
        return self.display.run("xdotool", "search", "--onlyvisible", *search, check=False).stdout.split()

    @contextlib.contextmanager
    def dragging(self, files, target):
        """A real drag of the files from a drag source, as a file manager's,
        to the screen point target, and the drop there. The with block gets
        the source's process (it prints "dropped" or "refused") and sees what
        the drop did while the source stays: the view asks it for the names
        after the drop. Then the source goes, and its window with it, so that
        the next drag cannot find that window on its way out."""
        source = subprocess.Popen([os.path.join(TOOLS, "drag_source"), *files], env=self.display.env,
                                  stdout=subprocess.PIPE)
        try:
            src = wait_for(lambda: self.shown("--name", "^drag source$"), what="the drag source")[0]
            time.sleep(0.3)
            out = self.display.run("xdotool", "getwindowgeometry", "--shell", src).stdout
            v = dict(line.split("=", 1) for line in out.split())
            sx, sy = int(v["X"]) + 60, int(v["Y"]) + 60
            tx, ty = target
            self.display.run("xdotool", "mousemove", str(sx), str(sy), "mousedown", "1")
            for i in range(1, 21):
                self.display.run("xdotool", "mousemove", str(sx + (tx - sx) * i // 20),
                                 str(sy + (ty - sy) * i // 20), "sleep", "0.03")
            self.display.run("xdotool", "sleep", "0.2", "mouseup", "1")
            yield source
        finally:
            source.kill()
            source.wait()
            source.stdout.close()
            wait_for(lambda: not self.shown("--name", "^drag source$"), what="the drag source to go")

    def menu(self, window, *keys):
        """The popup menu by button 3 near the window's top left corner, then the keys."""
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        v = dict(line.split("=", 1) for line in out.split())
        before = len(self.shown("--class", "zentolo"))
        self.display.run("xdotool", "mousemove", str(int(v["X"]) + 40), str(int(v["Y"]) + 40), "click", "3")
        # Keys sent before the menu is up would reach the view.
        wait_for(lambda: len(self.shown("--class", "zentolo")) == before + 1, what="the popup menu")
        self.display.run("xdotool", "key", "--delay", "80", *keys)

    def assertShows(self, window, expected, timeout=20):
        """The window comes to show exactly the expected picture."""
        width, height, pixels = expected
        try:
            wait_for(lambda: screenshot_bytes(self.display, window) == pixels, timeout,
                     f"the window to show the {width}x{height} picture")
        except AssertionError:
            # What was expected, beside the window's last screenshots.
            screenshot_bytes(self.display, window)
            with open(os.path.join(self.artefacts, f"expected-{window:#x}.ppm"), "wb") as f:
                f.write(b"P6 %d %d 255\n" % (width, height) + pixels)
            raise

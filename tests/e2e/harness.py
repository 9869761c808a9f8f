"""The real program on a private Xvfb display: start it, find its windows,
take screenshots, send real X input, and compare with zentolo-render."""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("ZENTOLO_BIN_DIR", "")
TOOLS = os.environ.get("ZENTOLO_E2E_TOOLS", "")
TMP = os.environ.get("ZENTOLO_E2E_TMP", tempfile.gettempdir())


def wait_for(predicate, timeout=20.0, what="the condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Display:
    """A private Xvfb server without a window manager."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, check=check, capture_output=True, text=True)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


class Program:
    """zentolo, copied into a directory of its own so that the profile
    beside it belongs to the test."""

    def __init__(self, display, args=(), profile=None):
        self.display = display
        self.dir = tempfile.mkdtemp(prefix="e2e-", dir=TMP)
        self.exe = os.path.join(self.dir, "zentolo")
        shutil.copy(os.path.join(BIN, "zentolo"), self.exe)
        if profile is not None:
            with open(os.path.join(self.dir, "ZENTOLO.INI"), "w") as f:
                f.write(profile)
        self.proc = subprocess.Popen([self.exe, *args], cwd=self.dir, env=display.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def windows(self):
        out = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Zentolo", check=False).stdout
        return [int(w) for w in out.split()]

    def window(self):
        return wait_for(lambda: (self.windows() or [None])[0], what="a visible Zentolo window")

    def title(self, window):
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


def screenshot_bytes(display, window):
    raw = subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"], env=display.env,
                         capture_output=True)
    return raw.stdout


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


class E2ETest(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.close()
        self.display.close()

    def start(self, *args, profile=None):
        p = Program(self.display, args, profile)
        self.programs.append(p)
        return p

    def assertShows(self, window, expected, timeout=20):
        """The window comes to show exactly the expected picture."""
        width, height, pixels = expected
        try:
            wait_for(lambda: screenshot_bytes(self.display, window) == pixels, timeout,
                     f"the window to show the {width}x{height} picture")
        except AssertionError:
            # Keep what the window showed, beside what was expected, for a look.
            shot = screenshot_bytes(self.display, window)
            base = os.path.join(TMP, "failed-" + self.id().rsplit(".", 1)[-1])
            for name, data in (("shown", shot), ("expected", pixels)):
                with open(f"{base}-{name}.ppm", "wb") as f:
                    f.write(b"P6 %d %d 255\n" % (width, height) + data[:width * height * 3])
            raise

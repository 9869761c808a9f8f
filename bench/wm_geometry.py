"""Under openbox on a 1920x1200 Xvfb screen: the drift after ten
window-manager moves and resizes (each one starting a recomputation), and
the time from a maximise to the finished picture.

    python3 bench/wm_geometry.py BUILD/src
"""
import os, sys, time, subprocess
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
bin_dir = sys.argv[1]
os.environ["ZENTOLO_BIN_DIR"] = bin_dir
from harness import Display, Program, wait_for, profile_text
d = Display(None, True, "1920x1200")
p = Program(d, profile=profile_text(misc_prop=0))
w = p.window()
def client():
    out = d.run("xwininfo", "-id", str(w)).stdout
    v = {}
    for line in out.splitlines():
        k, _, val = line.strip().partition(":")
        v[k] = val.strip()
    return int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]), int(v["Height"])
wait_for(lambda: p.title(w) == "Zentolo", what="first")
time.sleep(0.7)
x, y, _, _ = client()
for i in range(10):
    # Each move goes on from where the window is: a drift adds up.
    cx, cy, _, _ = client()
    x, y, cw, ch = x + 30, y + 20, 300 + 10 * i, 220 + 10 * i
    d.run("wmctrl", "-i", "-r", str(w), "-e", f"0,{cx + 30},{cy + 20},{cw},{ch}")
    time.sleep(0.4)
    try:
        wait_for(lambda: p.title(w) == "Zentolo", timeout=10, what="calc")
    except AssertionError:
        pass
    time.sleep(0.2)
cx, cy, _, _ = client()
print(f"drift after ten moves: dx={cx - x} dy={cy - y} (expected {x},{y}, got {cx},{cy})")
# Maximise: from the request to the title that ends the calculation.
t0 = time.monotonic()
d.run("wmctrl", "-i", "-r", str(w), "-b", "add,maximized_vert,maximized_horz")
seen_calc = False
while time.monotonic() - t0 < 30:
    title = p.title(w)
    if "calculating" in title:
        seen_calc = True
    elif seen_calc and title == "Zentolo":
        break
print(f"maximise to finished picture: {time.monotonic() - t0:.3f} s, client {client()}")
p.close(); d.close()

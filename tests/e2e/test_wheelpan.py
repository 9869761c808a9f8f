"""Finding one's way with the mouse under real X input: a wheel notch
zooms about the pointer, a drag with the middle button moves the picture."""

from harness import E2ETest, profile_text, render, screenshot_bytes, wait_for
from test_explore import region_arg

REGULAR_WORKERS = profile_text(misc_prio=0)
DEFAULT = (-2.2, 0.75, -1.2, 1.2)


def wheel_region(region, x, y, f, cx=320, cy=240):
    """One notch about window pixel (x, y), origin lower left, in the same
    order of double operations as the program."""
    re_left, re_right, im_bottom, im_top = region
    d, e = (re_right - re_left) / cx, (im_top - im_bottom) / cy
    re, im = re_left + d * x, im_bottom + e * y
    dn, en = d * f, e * f
    left, bottom = re - dn * x, im - en * y
    return left, left + dn * cx, bottom, bottom + en * cy


class NavigateTest(E2ETest):
    def origin(self, window):
        out = self.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def test_a_wheel_notch_at_a_corner_zooms_about_the_pointer(self):
        p = self.start(profile=REGULAR_WORKERS)
        window = p.window()
        self.assertShows(window, render(["--size=320x240"]))
        x, y = self.origin(window)
        # Near the top right corner: widget (310, 6) is window pixel (310, 233).
        self.display.run("xdotool", "mousemove", str(x + 310), str(y + 6), "click", "4")
        zoomed = wheel_region(DEFAULT, 310, 233, 0.5)
        self.assertShows(window, render(["--size=320x240", region_arg(zoomed)]))
        # And out again near the bottom left corner.
        self.display.run("xdotool", "mousemove", str(x + 4), str(y + 235), "click", "5")
        self.assertShows(window, render(["--size=320x240", region_arg(wheel_region(zoomed, 4, 4, 2.0))]))

    def test_a_drag_moves_the_picture_by_whole_pixels(self):
        # The middle button, and button 1 with Shift held.
        for down, up, (dx, dy) in ((["mousedown", "2"], ["mouseup", "2"], (40, 30)),
                                   (["keydown", "shift", "mousedown", "1"], ["mouseup", "1", "keyup", "shift"],
                                    (25, 20))):
            with self.subTest(" ".join(down)):
                self.drag_and_check(down, up, dx, dy)

    def drag_and_check(self, down, up, dx, dy):
        """A drag right by dx and up by dy on the screen."""
        p = self.start(profile=REGULAR_WORKERS)
        window = p.window()
        old = render(["--size=320x240"])[2]
        self.assertShows(window, (320, 240, old))
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")
        x, y = self.origin(window)
        self.display.run("xdotool", "mousemove", str(x + 160), str(y + 120), *down)
        for i in range(1, 5):
            self.display.run("xdotool", "mousemove", str(x + 160 + dx * i // 4), str(y + 120 - dy * i // 4),
                             "sleep", "0.05")
        self.display.run("xdotool", *up)
        re_left, re_right, im_bottom, im_top = DEFAULT
        step_re, step_im = (re_right - re_left) / 320, (im_top - im_bottom) / 240
        moved = (re_left - dx * step_re, re_right - dx * step_re, im_bottom - dy * step_im, im_top - dy * step_im)
        fresh = render(["--size=320x240", region_arg(moved)])[2]
        stride = 3 * 320

        def rows_match():
            # Top row first: screen row r shows what row r + dy showed before.
            shot = screenshot_bytes(self.display, window)
            if len(shot) != len(old):
                return False
            for r in range(240):
                row, at = shot[r * stride:(r + 1) * stride], r * stride
                if r >= 240 - dy:
                    # Uncovered at the bottom: computed afresh for the moved region.
                    if row != fresh[at:at + stride]:
                        return False
                    continue
                # The old picture moved right and up; its left strip computed afresh.
                if row[3 * dx:] != old[(r + dy) * stride:(r + dy) * stride + stride - 3 * dx]:
                    return False
                if row[:3 * dx] != fresh[at:at + 3 * dx]:
                    return False
            return True
        wait_for(rows_match, what=f"the old picture moved by ({dx}, {dy}) with the uncovered strips of the moved region")
        wait_for(lambda: p.title(window) == "Zentolo", what="the end of the calculation")
        # The next drag finds only its own program's window.
        p.close()
        wait_for(lambda: not p.windows(), what="the window to go")

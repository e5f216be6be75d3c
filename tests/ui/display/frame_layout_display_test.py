"""The frame's layout on a real 1280x1024 display, as a new user meets it: the frame opens at
most of the screen; Window > Tile puts two query windows side by side, each within its half
(no window held wider than its tile); a window opened while a catalog window stays above the
top left of the frame's area shows beside the catalog, not behind it. With WINDOW_MANAGER
set (openbox), that window manager runs on the display too. Leaves a screenshot in the build
folder.

Runs inside xvfb-run; reads the screen from screenshots in PPM form. Nothing here measures
time; the waits are generous."""
import os
import subprocess
import sys
import tempfile
import time

import display_session
from display_session import (active_title_runs, click, find_windows, keys, log_in, quillon,
                             screen_pixels, wait_focus, wait_window, window_manager, xdotool)

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer  # noqa: E402

SCREENSHOT = os.environ["SCREENSHOT"]
SCREEN = (1280, 1024)
MANAGED = display_session.WINDOW_MANAGER != "none"


def geometry(window):
    """(x, y, width, height) of an X window, its contents without decorations."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def frame_menu(frame, letter, item, frame_id):
    """Opens the frame's menu and picks the item: under a window manager with the frame
    activated and its keys, else by a click on its menu bar (the keyboard may be elsewhere)."""
    if MANAGED:
        xdotool("windowactivate", "--sync", frame_id)
        time.sleep(0.5)
        keys("alt+" + letter)
        time.sleep(0.7)
        keys(item)
        return
    x, y, _, _ = frame
    # File, Edit, Query, Tools, Window at their places from the left of the menu bar.
    offsets = {"f": 20, "t": 148, "w": 208}
    click(x + offsets[letter], y + 10)
    time.sleep(0.7)
    keys(item)


def log_in_new(pid):
    """The Connect dialog of a new window: a window manager may leave the keyboard with the
    frame, so the dialog is activated first."""
    dialog = wait_window(pid, "Connect Server")
    if MANAGED:
        xdotool("windowactivate", "--sync", dialog)
    log_in()


def main():
    with tempfile.TemporaryDirectory() as home, window_manager(home):
        return run(home)


def run(home):
    with LocalServer("--memory", "--sample") as server:
        ppm = os.path.join(home, "screen.ppm")
        with quillon(home, server, screenshot=SCREENSHOT) as app:
            wait_window(app.pid, "Connect Server")
            log_in()
            wait_focus("Quillon")
            time.sleep(1.5)
            frame_id = wait_window(app.pid, "^Quillon$")
            frame = geometry(frame_id)
            print("frame", frame)
            # Most of the screen, whole on it.
            assert 0.7 * SCREEN[0] <= frame[2] <= 0.9 * SCREEN[0], frame
            assert 0.7 * SCREEN[1] <= frame[3] <= 0.95 * SCREEN[1], frame
            assert frame[0] >= 0 and frame[1] >= 0, frame
            assert frame[0] + frame[2] <= SCREEN[0] and frame[1] + frame[3] <= SCREEN[1], frame

            # A second window, then Window > Tile.
            frame_menu(frame, "f", "n", frame_id)
            log_in_new(app.pid)
            time.sleep(2)
            frame_menu(frame, "w", "t", frame_id)
            time.sleep(1.5)
            # Activate the left window by a click into its editor: its title bar must end
            # within the left half of the frame.
            half = frame[0] + frame[2] // 2
            click(frame[0] + 60, frame[1] + frame[3] // 2)
            time.sleep(1)
            pixels = screen_pixels(ppm)
            runs = active_title_runs(pixels, frame)
            assert runs, "no active title bar on the screen: %s" % [
                pixels[frame[1] + dy][frame[0] + 100] for dy in range(0, 60, 5)]
            right = max(last for _, _, last in runs)
            print("left window's title bar ends at", right, "half of the frame at", half)
            assert right <= half + 4, "the left window reaches past its tile: %d > %d" % (right, half)
            click(frame[0] + frame[2] - 60, frame[1] + frame[3] // 2)
            time.sleep(1)
            runs = active_title_runs(screen_pixels(ppm), frame)
            left = min(first for _, first, _ in runs)
            right = max(last for _, _, last in runs)
            print("right window's title bar from", left, "to", right)
            assert left >= half - 4 and right <= frame[0] + frame[2], (left, right)

            # The catalog of the active window, then a third window while it stays above.
            keys("alt+t")
            time.sleep(0.5)
            keys("c")
            wait_window(app.pid, "^Catalog")
            time.sleep(1.5)
            found = find_windows(app.pid, "^Catalog")
            # Over the top left of the frame's area, where a new window would go first, below
            # the menu bar when that is clicked (a window manager's own title bar is above).
            top = frame[1] - 20 if MANAGED else frame[1] + 30
            xdotool("windowsize", "--sync", found[-1], "760", "560")
            xdotool("windowmove", "--sync", found[-1], str(frame[0]), str(top))
            time.sleep(1)
            catalog = geometry(found[-1])
            print("catalog windows", found, catalog)
            # Its title bar, when a window manager draws one, belongs to it too.
            catalog = (catalog[0] - 10, catalog[1] - 60, catalog[2] + 20, catalog[3] + 70)
            frame_menu(frame, "f", "n", frame_id)
            log_in_new(app.pid)
            time.sleep(2.5)
            display_session.shot(SCREENSHOT, check=True)
            runs = active_title_runs(screen_pixels(ppm), frame, outside=catalog)
            print("new window's title bar beside the catalog", catalog, ":", runs[:3])
            assert runs, "the new window's title bar is hidden (behind the catalog?)"
            print("frame %s, tile and new window in view; screenshot %s" % (frame, SCREENSHOT))
            return 0


if __name__ == "__main__":
    sys.exit(main())

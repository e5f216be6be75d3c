"""The frame's layout on a real 1280x1024 display, as a new user meets it: the frame opens at
most of the screen; Window > Tile puts two query windows side by side, each within its half
(no window held wider than its tile); a window opened while a catalog window stays above the
top left of the frame's area shows beside the catalog, not behind it. With WINDOW_MANAGER
set (openbox), that window manager runs on the display too. Leaves a screenshot in the build
folder.

Runs on a virtual display of its own (xvfb_display.py); reads the screen from screenshots in
PPM form. Nothing here measures time: each step waits, with a generous deadline, for what it
checks to show."""
import os
import subprocess
import sys
import tempfile
import time

import display_session
from display_session import (active_title_runs, click, find_windows, keys, log_in, poll, popup,
                             quillon, screen_pixels, wait_focus, wait_frame_focus, wait_gone,
                             wait_logged_in, wait_window, window_manager, xdotool)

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


def frame_menu(pid, frame, letter, item, frame_id):
    """Opens the frame's menu and picks the item once the menu shows: under a window manager
    with the frame activated and its keys, else by a click on its menu bar (the keyboard may
    be elsewhere)."""
    if MANAGED:
        xdotool("windowactivate", "--sync", frame_id)
        wait_frame_focus(pid)
        popup(pid, lambda: keys("alt+" + letter))
    else:
        x, y, _, _ = frame
        # File, Edit, Query, Tools, Window at their places from the left of the menu bar.
        offsets = {"f": 20, "t": 148, "w": 208}
        popup(pid, lambda: click(x + offsets[letter], y + 10))
    keys(item)


def log_in_new(pid):
    """The Connect dialog of a new window: a window manager may leave the keyboard with the
    frame, so the dialog is activated first."""
    dialog = wait_window(pid, "Connect Server")
    if MANAGED:
        xdotool("windowactivate", "--sync", dialog)
    log_in()
    # The keyboard goes back to the frame or, on a bare display, to the catalog when it had it.
    wait_gone(pid, "Connect Server")


def frame_in_view(frame):
    """Most of the screen, whole on it."""
    x, y, width, height = frame
    return (0.7 * SCREEN[0] <= width <= 0.9 * SCREEN[0]
            and 0.7 * SCREEN[1] <= height <= 0.95 * SCREEN[1]
            and x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1])


def title_rows(runs):
    return sorted({y for y, _, _ in runs})


def active_in(ppm, box, what, accept, outside=None, action=None):
    """The active title bar runs inside `box` once `accept` takes them (`action` first on each
    look: a click that activates a window); fails with what was seen."""
    def look():
        if action:
            action()
        pixels = screen_pixels(ppm)
        runs = active_title_runs(pixels, box, outside=outside)
        return runs, [pixels[box[1] + dy][box[0] + 100] for dy in range(0, 60, 5)]

    return poll(what, look, lambda seen: accept(seen[0]), every=0.5,
                show=lambda seen: "runs %s; colours down the frame's left %s"
                % (seen[0][:6], seen[1]))[0]


def main():
    with tempfile.TemporaryDirectory() as home, window_manager(home):
        return run(home)


def run(home):
    with LocalServer("--memory", "--sample") as server:
        ppm = os.path.join(home, "screen.ppm")
        with quillon(home, server, screenshot=SCREENSHOT) as app:
            wait_window(app.pid, "Connect Server")
            log_in()
            wait_logged_in(app.pid)
            frame_id = wait_window(app.pid, "^Quillon$")
            # The frame takes its place as it maps: the same geometry twice in a row, in view.
            seen = []
            frame = poll("the frame at most of the screen, whole on it",
                         lambda: seen.append(geometry(frame_id)) or seen[-2:],
                         lambda last: len(last) == 2 and last[0] == last[1]
                         and frame_in_view(last[1]), every=0.5)[1]
            print("frame", frame)

            # A second window, then Window > Tile.
            first = title_rows(active_in(ppm, frame, "the first window active",
                                         lambda runs: runs))
            frame_menu(app.pid, frame, "f", "n", frame_id)
            log_in_new(app.pid)
            # The second window active: its title bar where the first one's was not.
            active_in(ppm, frame, "the second window active",
                      lambda runs: runs and title_rows(runs) != first)
            frame_menu(app.pid, frame, "w", "t", frame_id)
            # Activate the left window by a click into its editor (again, until the tiles are
            # there): its title bar must end within the left half of the frame.
            half = frame[0] + frame[2] // 2
            runs = active_in(ppm, frame, "the left window's title bar within the left half %d"
                             % half, lambda runs: runs and max(r[2] for r in runs) <= half + 4,
                             action=lambda: click(frame[0] + 60, frame[1] + frame[3] // 2))
            print("left window's title bar ends at", max(r[2] for r in runs),
                  "half of the frame at", half)
            runs = active_in(ppm, frame, "the right window's title bar within the right half",
                             lambda runs: runs and min(r[1] for r in runs) >= half - 4
                             and max(r[2] for r in runs) <= frame[0] + frame[2],
                             action=lambda: click(frame[0] + frame[2] - 60,
                                                  frame[1] + frame[3] // 2))
            print("right window's title bar from", min(r[1] for r in runs), "to",
                  max(r[2] for r in runs))
            right_rows = title_rows(runs)

            # The catalog of the active window, then a third window while it stays above.
            popup(app.pid, lambda: keys("alt+t"))
            keys("c")
            wait_window(app.pid, "^Catalog")
            wait_focus("Catalog")
            found = find_windows(app.pid, "^Catalog")
            # Over the top left of the frame's area, where a new window would go first, below
            # the menu bar when that is clicked (a window manager's own title bar is above).
            # A window manager may still place it after a move: moved until it stays.
            top = frame[1] - 20 if MANAGED else frame[1] + 30

            def place():
                xdotool("windowsize", "--sync", found[-1], "760", "560")
                xdotool("windowmove", "--sync", found[-1], str(frame[0]), str(top))
                time.sleep(0.5)
                return geometry(found[-1])

            catalog = poll("the catalog at the frame's top left",
                           lambda: (place(), geometry(found[-1])),
                           lambda seen: seen[0] == seen[1] and seen[1][2:] == (760, 560)
                           and abs(seen[1][0] - frame[0]) <= 20
                           and abs(seen[1][1] - top) <= 40, every=0.5)[1]
            print("catalog windows", found, catalog)
            # Its title bar, when a window manager draws one, belongs to it too.
            catalog = (catalog[0] - 10, catalog[1] - 60, catalog[2] + 20, catalog[3] + 70)
            frame_menu(app.pid, frame, "f", "n", frame_id)
            log_in_new(app.pid)
            # The right window's title bar, still active until the new one is, does not count.
            runs = active_in(ppm, frame, "the new window's title bar in view beside the catalog "
                             "%s (not hidden behind it)" % (catalog,),
                             lambda runs: runs and title_rows(runs) != right_rows,
                             outside=catalog)
            display_session.shot(SCREENSHOT, check=True)
            print("new window's title bar beside the catalog", catalog, ":", runs[:3])
            print("frame %s, tile and new window in view; screenshot %s" % (frame, SCREENSHOT))
            return 0


if __name__ == "__main__":
    sys.exit(main())

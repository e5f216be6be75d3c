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
from display_session import click, keys, log_in, quillon, wait_focus, wait_window, xdotool

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer  # noqa: E402

SCREENSHOT = os.environ["SCREENSHOT"]
SCREEN = (1280, 1024)


def geometry(window):
    """(x, y, width, height) of an X window, its contents without decorations."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def screen_pixels(path):
    """The screen as rows of (r, g, b), through a PPM screenshot kept at `path`."""
    subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:" + path], check=True,
                   timeout=120)
    with open(path, "rb") as f:
        data = f.read()
    # P6, width, height, maxval, each separated by whitespace, then the bytes.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    width, height = int(fields[1]), int(fields[2])
    body = data[at + 1:]
    return [[tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def active_title_runs(pixels, box, outside=None):
    """Rows of the active window's title bar (Qt draws it in the selection blue) inside box,
    leaving out the rectangle `outside`: a list of (y, first x, last x) of runs at least 100
    pixels long."""
    x0, y0, w, h = box
    runs = []
    for y in range(max(0, y0), min(len(pixels), y0 + h)):
        row, first, last = pixels[y], None, None
        for x in range(max(0, x0), min(len(row), x0 + w)):
            r, g, b = row[x]
            hidden = outside and (outside[0] <= x < outside[0] + outside[2]
                                  and outside[1] <= y < outside[1] + outside[3])
            blue = b > 150 and b - r > 100 and not hidden
            if blue:
                first = x if first is None else first
                last = x
            if (not blue or x == x0 + w - 1) and first is not None:
                if last - first >= 100:
                    runs.append((y, first, last))
                first = None
    return runs


def frame_menu(frame, letter, item, frame_id):
    """Opens the frame's menu and picks the item: under a window manager with the frame
    activated and its keys, else by a click on its menu bar (the keyboard may be elsewhere)."""
    if os.environ.get("WINDOW_MANAGER"):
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
    if os.environ.get("WINDOW_MANAGER"):
        xdotool("windowactivate", "--sync", dialog)
    log_in()


def main():
    manager = None
    if os.environ.get("WINDOW_MANAGER"):
        manager = subprocess.Popen([os.environ["WINDOW_MANAGER"]], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(2)
    try:
        return run()
    finally:
        if manager:
            manager.kill()
            manager.wait(30)


def run():
    with LocalServer("--memory", "--sample") as server, tempfile.TemporaryDirectory() as home:
        ppm = os.path.join(home, "screen.ppm")
        with quillon(home, server, screenshot=SCREENSHOT) as app:
            wait_window(app.pid, "Connect Server")
            log_in()
            wait_focus("Quillon")
            time.sleep(1.5)
            frame_id = xdotool("search", "--onlyvisible", "--pid", str(app.pid), "--name",
                               "^Quillon$")[0]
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
            wait_window(app.pid, "Catalog")
            time.sleep(1.5)
            found = xdotool("search", "--onlyvisible", "--pid", str(app.pid), "--name", "^Catalog")
            # Over the top left of the frame's area, where a new window would go first, below
            # the menu bar when that is clicked (a window manager's own title bar is above).
            top = frame[1] - 20 if os.environ.get("WINDOW_MANAGER") else frame[1] + 30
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

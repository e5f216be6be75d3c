"""What the real-display tests share: a window manager when WINDOW_MANAGER asks for one
("openbox"; "none" or unset: a bare display), xdotool keys, clicks and waits, screenshots,
windows found by their titles and the query window by its title bar on the screen, and the real
quillon started with a fresh settings store that remembers one server and the login sa, so the
Connect dialog asks only for the password.

Keys go to the window that has the keyboard: without a window manager the program itself gives
it to its active window (moving it with xdotool would pick one of Qt's own unmapped helper
windows of the same name). Nothing here measures time; the waits are generous."""
import contextlib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import SA_PASSWORD  # noqa: E402

QUILLON = os.environ["QUILLON"]


def xdotool(*args, timeout=120):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), done.stderr))
    return done.stdout.split()


WINDOW_MANAGER = os.environ.get("WINDOW_MANAGER", "none")


@contextlib.contextmanager
def window_manager(home):
    """openbox for the length of the block when WINDOW_MANAGER asks for it; waits until it
    manages the display."""
    if WINDOW_MANAGER == "none":
        yield
        return
    ready = os.path.join(home, "window-manager-ready")
    wm = subprocess.Popen([WINDOW_MANAGER, "--sm-disable", "--startup", "touch " + ready],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_file(ready):
            raise RuntimeError("%s did not start" % WINDOW_MANAGER)
        yield
    finally:
        wm.terminate()
        wm.wait(30)


def find_windows(pid, name):
    """The visible windows of the program whose title matches `name` ([] while there is none;
    a window that goes while xdotool looks, as a dialog does under a window manager, makes
    xdotool fail with BadWindow, and that counts as none too)."""
    done = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                           "--name", name], capture_output=True, text=True, timeout=120)
    return done.stdout.split() if done.returncode == 0 else []


def wait_window(pid, name, seconds=120):
    """The first visible window whose title matches `name`, once there is one."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find_windows(pid, name)
        if found:
            return found[0]
        time.sleep(0.2)
    raise RuntimeError("no window %r showed" % name)


def wait_gone(pid, name, seconds=60):
    """Until no visible window's title matches `name`."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not find_windows(pid, name):
            return
        time.sleep(0.2)
    left = [(w, subprocess.run(["xdotool", "getwindowname", w], capture_output=True,
                               text=True).stdout.strip()) for w in find_windows(pid, name)]
    raise RuntimeError("the window %r stayed: %s" % (name, left))


def window_size(window):
    """(width, height) of an X window's contents (its position as xdotool reports it is off by
    the decorations under a window manager; the size is not)."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True, timeout=120).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def frame_window(pid, seconds=60):
    """The frame's window: the largest visible one whose title starts with "Quillon" (message
    boxes bear that title too, dialogs end in it)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find_windows(pid, "^Quillon")
        if found:
            return max(found, key=lambda w: window_size(w)[0] * window_size(w)[1])
        time.sleep(0.2)
    raise RuntimeError("no frame window")


def focus_frame(pid):
    """Gives the keyboard to the frame, and so to its active query window, without a click
    that could pick another window: a window manager is asked to activate it, a bare display
    gets it straight."""
    frame = frame_window(pid)
    xdotool("windowactivate" if WINDOW_MANAGER != "none" else "windowfocus", "--sync", frame)
    wait_focus("Quillon")
    time.sleep(0.3)


def click(x, y, times=1):
    # A click makes Qt give its window the keyboard (there is no window manager to do it).
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "--repeat", str(times), "--delay", "80", "1")


def focus_window():
    """The window with the keyboard and its title ("" for either when nobody has it)."""
    window = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True,
                            text=True).stdout.strip()
    if not window:
        return "", ""
    title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                           text=True).stdout.strip()
    return window, title


def wait_focus(name, seconds=120):
    """Waits until the window with the keyboard has `name` in its title; returns its id."""
    end = time.monotonic() + seconds
    title = ""
    while time.monotonic() < end:
        window, title = focus_window()
        if window and name in title:
            return window
        time.sleep(0.2)
    raise RuntimeError("no window %r got the keyboard (last: %r)" % (name, title))


def keys(*names, pause=0.3):
    """Presses the keys one by one, each followed by `pause` seconds."""
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(pause)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def shot(path, check=False):
    subprocess.run(["import", "-window", "root", path], check=check, timeout=120)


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


def active_title_runs(pixels, box=None, outside=None):
    """Rows of the active query window's title bar (Qt draws it in the selection blue; a
    window manager's own title bars are paler) inside box (x, y, width, height; the whole
    screen when None), leaving out the rectangle `outside`: a list of (y, first x, last x) of
    runs at least 100 pixels long."""
    x0, y0, w, h = box or (0, 0, len(pixels[0]), len(pixels))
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


def query_window_title(ppm, seconds=120):
    """(x, y) in the middle of the active query window's title bar, wherever the frame put
    it, once it is drawn; `ppm` is a scratch file for the screenshot."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        runs = active_title_runs(screen_pixels(ppm))
        if runs:
            rows = [r for r in runs if r[0] - runs[0][0] < 30]
            y = (rows[0][0] + rows[-1][0]) // 2
            return (runs[0][1] + runs[0][2]) // 2, y
        time.sleep(0.5)
    raise RuntimeError("no active query window on the screen")


def wait_file(path, seconds=60):
    """True once `path` exists; False when it did not come within `seconds`."""
    for _ in range(int(seconds * 10)):
        if os.path.exists(path):
            return True
        time.sleep(0.1)
    return os.path.exists(path)


@contextlib.contextmanager
def quillon(home, server, *args, settings="", screenshot):
    """The real quillon with a store under `home` that remembers `server` and the login sa
    (`settings`: more lines for its [General] group). Yields the process; on an error the
    display is shot into `screenshot` first; the program is killed at the end."""
    address = "%s:%d" % (server.host, server.port)
    config = os.path.join(home, "config", "Brantle")
    os.makedirs(config)
    with open(os.path.join(config, "Quillon.conf"), "w") as f:
        f.write("[General]\nLastServer0=%s\nLastServerName=%s\nLastUserName=sa\n%s"
                % (address, address, settings))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), HOME=home)
    env.pop("QT_QPA_PLATFORM", None)
    app = subprocess.Popen([QUILLON, *args], env=env, cwd=home)
    app.home = home
    try:
        yield app
    except Exception:
        # What the display showed when it went wrong.
        shot(screenshot)
        raise
    finally:
        app.kill()
        app.wait(30)


def wait_query_window(home):
    """Until a query window is up and active (a query window is no window of its own on the
    display: it is found by its title bar). Returns the middle of that title bar."""
    where = query_window_title(os.path.join(home, "screen.ppm"))
    time.sleep(1)
    return where


def log_in():
    """Types the password into the Connect dialog once it has the keyboard, and presses Enter."""
    wait_focus("Connect Server")
    time.sleep(1)  # the dialog puts the focus into the password box once shown
    type_text(SA_PASSWORD)
    keys("Return", pause=0)  # no pause: what follows waits for the dialog to go

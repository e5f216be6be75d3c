"""What the real-display tests share: a window manager when WINDOW_MANAGER asks for one
("openbox"; "none" or unset: a bare display), xdotool keys, clicks and waits, screenshots,
windows found by their titles and the query window by its title bar on the screen, and the real
quillon started with a fresh settings store that remembers one server and the login sa, so the
Connect dialog asks only for the password.

Keys go to the window that has the keyboard: without a window manager the program itself gives
it to its active window (moving it with xdotool would pick one of Qt's own unmapped helper
windows of the same name). Nothing here measures time: each wait is for a state on the
display (windows, focus, pixels) or in a file, with a generous deadline; the few fixed pauses
are for what the display cannot show (a key must not come before its widget has the keyboard)."""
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
    log = os.path.join(home, "window-manager.log")
    with open(log, "w") as out:
        wm = subprocess.Popen([WINDOW_MANAGER, "--sm-disable", "--startup", "touch " + ready],
                              stdout=out, stderr=out)
    try:
        # Until it runs its startup command; one that ends first has said why.
        state = poll("%s managing the display %s" % (WINDOW_MANAGER, os.environ.get("DISPLAY")),
                     lambda: ("ready" if os.path.exists(ready) else
                              "ended (%s): %s" % (wm.poll(), file_text(log).strip())
                              if wm.poll() is not None else "starting"),
                     lambda seen: seen != "starting", seconds=60, every=0.1)
        if state != "ready":
            raise RuntimeError("%s did not start on %s: it %s"
                               % (WINDOW_MANAGER, os.environ.get("DISPLAY"), state))
        yield
    finally:
        wm.terminate()
        wm.wait(30)


def poll(what, probe, accept=bool, seconds=30, every=0.2, show=repr):
    """Reads `probe()` until `accept` takes what it gave, and returns that; after `seconds`
    without, fails saying what was awaited and what was seen last (through `show`)."""
    end = time.monotonic() + seconds
    while True:
        seen = probe()
        if accept(seen):
            return seen
        if time.monotonic() >= end:
            raise AssertionError("%s: not within %g s; last seen: %s" % (what, seconds, show(seen)))
        time.sleep(every)


def find_windows(pid, name):
    """The visible windows of the program whose title matches `name` ([] while there is none;
    a window that goes while xdotool looks, as a dialog does under a window manager, makes
    xdotool fail with BadWindow, and that counts as none too)."""
    done = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                           "--name", name], capture_output=True, text=True, timeout=120)
    return done.stdout.split() if done.returncode == 0 else []


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                          text=True).stdout.strip()


def titles(windows):
    return [(w, window_name(w)) for w in windows]


def wait_window(pid, name, seconds=120):
    """The first visible window whose title matches `name`, once there is one."""
    return poll("a window %r" % name, lambda: find_windows(pid, name), seconds=seconds)[0]


def wait_gone(pid, name, seconds=60):
    """Until no visible window's title matches `name`."""
    poll("the window %r gone" % name, lambda: find_windows(pid, name), lambda found: not found,
         seconds=seconds, show=titles)


def popup(pid, action, seconds=30):
    """Runs `action` (a key or click that opens a menu) and waits until a new window of the
    program shows, as a menu does, so that the next key goes into it."""
    before = set(find_windows(pid, ""))
    action()
    poll("a menu after %s" % getattr(action, "__name__", "the action"),
         lambda: set(find_windows(pid, "")) - before, seconds=seconds)


def menu(pid, key, item, pause=0.3):
    """Opens a menu with `key` (alt+LETTER) and picks `item` once it shows."""
    popup(pid, lambda: xdotool("key", "--clearmodifiers", key))
    keys(item, pause=pause)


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
    found = poll("the frame window", lambda: find_windows(pid, "^Quillon"), seconds=seconds)
    return max(found, key=lambda w: window_size(w)[0] * window_size(w)[1])


def wait_frame_focus(pid, seconds=60):
    """Until the frame itself has the keyboard (no dialog, box or catalog window)."""
    frame = frame_window(pid)
    poll("the keyboard with the frame %s" % frame, focus_window,
         lambda seen: seen[0] == frame, seconds=seconds)


def wait_logged_in(pid, seconds=120):
    """After the password went: the Connect dialog has gone, the frame has the keyboard."""
    wait_gone(pid, "Connect Server", seconds)
    wait_frame_focus(pid, seconds)


def focus_frame(pid):
    """Gives the keyboard to the frame, and so to its active query window, without a click
    that could pick another window: a window manager is asked to activate it, a bare display
    gets it straight."""
    frame = frame_window(pid)
    xdotool("windowactivate" if WINDOW_MANAGER != "none" else "windowfocus", "--sync", frame)
    wait_frame_focus(pid)
    time.sleep(0.3)  # Qt hands the keyboard on to the active query window's editor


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
    return poll("a window %r with the keyboard" % name, focus_window,
                lambda seen: seen[0] and name in seen[1], seconds=seconds)[0]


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


def title_middle(runs):
    """(x, y) in the middle of the first title bar among `runs`."""
    rows = [r for r in runs if r[0] - runs[0][0] < 30]
    return (runs[0][1] + runs[0][2]) // 2, (rows[0][0] + rows[-1][0]) // 2


def query_window_title(ppm, seconds=120):
    """(x, y) in the middle of the active query window's title bar, wherever the frame put
    it, once it is drawn; `ppm` is a scratch file for the screenshot."""
    runs = poll("an active query window on the screen",
                lambda: active_title_runs(screen_pixels(ppm)), seconds=seconds, every=0.5)
    return title_middle(runs)


def wait_file(path, seconds=60):
    """True once `path` exists; False when it did not come within `seconds`."""
    try:
        poll("the file " + path, lambda: os.path.exists(path), seconds=seconds, every=0.1)
    except AssertionError:
        return False
    return True


def file_text(path):
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def wait_text(path, text, seconds=60):
    """Until the file `path` holds `text`."""
    poll("%r in %s" % (text, path), lambda: file_text(path), lambda seen: text in seen,
         seconds=seconds, show=lambda seen: "%d characters ending %r" % (len(seen), seen[-300:]))


def image_differs(a, b):
    """How many pixels of two pictures differ by more than a tenth."""
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", a, b, "null:"],
                          capture_output=True, text=True)
    return int(float(done.stderr.split()[0]))


# A blinking caret is this many pixels at most; a page or a row drawn is far more.
CARET = 60


def wait_still(window, path, seconds=60, tolerance=0, every=0.5):
    """Until two pictures of `window` `every` seconds apart differ in no more than `tolerance`
    pixels (a run or a repaint has ended); the last one stays at `path`."""
    base, ext = os.path.splitext(path)
    previous = base + "_previous" + ext

    def changed():
        subprocess.run(["import", "-window", window, path], check=True, timeout=120)
        if not os.path.exists(previous):
            os.replace(path, previous)
            return None
        differ = image_differs(path, previous)
        if differ > tolerance:
            os.replace(path, previous)
        return differ

    poll("a still picture of window %s" % window, changed,
         lambda n: n is not None and n <= tolerance,
         seconds=seconds, every=every, show=lambda n: "%s pixels changed" % n)


def redrawn(window, path, action, seconds=60):
    """Runs `action` (keys that change what `window` shows) and waits until the window's
    picture has changed from the one before and then holds still; the picture stays at
    `path`."""
    base, ext = os.path.splitext(path)
    before = base + "_before" + ext
    subprocess.run(["import", "-window", window, before], check=True, timeout=120)
    action()

    def changed():
        subprocess.run(["import", "-window", window, path], check=True, timeout=120)
        return image_differs(path, before)

    poll("window %s drawn anew" % window, changed, lambda n: n > CARET, seconds=seconds,
         every=0.3, show=lambda n: "%s pixels changed" % n)
    wait_still(window, path, seconds, tolerance=CARET)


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
    time.sleep(1)  # its editor takes the keyboard once shown; nothing on the display tells
    return where


def log_in():
    """Types the password into the Connect dialog once it has the keyboard, and presses Enter."""
    wait_focus("Connect Server")
    time.sleep(1)  # the dialog puts the focus into the password box once shown
    type_text(SA_PASSWORD)
    keys("Return", pause=0)  # no pause: what follows waits for the dialog to go

"""What the real-display tests share: xdotool keys, clicks and waits, screenshots, and the real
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


def wait_window(pid, name):
    # --sync waits until such a window exists.
    return xdotool("search", "--sync", "--onlyvisible", "--pid", str(pid), "--name", name)[0]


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
    try:
        yield app
    except Exception:
        # What the display showed when it went wrong.
        shot(screenshot)
        raise
    finally:
        app.kill()
        app.wait(30)


def log_in():
    """Types the password into the Connect dialog once it has the keyboard, and presses Enter."""
    wait_focus("Connect Server")
    time.sleep(1)  # the dialog puts the focus into the password box once shown
    type_text(SA_PASSWORD)
    keys("Return", pause=0)  # no pause: what follows waits for the dialog to go

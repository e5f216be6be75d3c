"""The real quillon on a virtual display: logs in with key presses, opens the query
window's catalog from the frame's Tools menu, expands the sales database and the orders table with
the keyboard and shows its columns; the server's log must hold the catalog's statements for
exactly those steps. Leaves a screenshot in the build folder.

Runs inside xvfb-run. Waits for windows with xdotool and generous timeouts; nothing here
measures time."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer, SA_PASSWORD  # noqa: E402

QUILLON = os.environ["QUILLON"]
SCREENSHOT = os.environ["SCREENSHOT"]


def xdotool(*args, timeout=120):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), done.stderr))
    return done.stdout.split()


def click(x, y):
    # A click makes Qt give its window the keyboard (there is no window manager to do it).
    xdotool("mousemove", "--sync", str(x), str(y))
    xdotool("click", "1")


def wait_focus(name, seconds=120):
    end = time.monotonic() + seconds
    title = ""
    while time.monotonic() < end:
        window = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True,
                                text=True).stdout.strip()
        if window:
            title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                   text=True).stdout.strip()
            if name in title:
                return window
        time.sleep(0.2)
    raise RuntimeError("no window %r got the keyboard (last: %r)" % (name, title))


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.3)


def wait_log(log, text, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        with open(log, encoding="utf-8") as f:
            if text in f.read():
                return
        time.sleep(0.2)
    raise RuntimeError("the server never received %r" % text)


def catalog_window(pid, seconds=60):
    """The top left corner of the catalog window ("Catalog — Quillon") once it is shown."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                                "--name", "Catalog"], capture_output=True, text=True)
        for window in found.stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                  text=True).stdout.strip()
            if name.startswith("Catalog"):
                shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                       capture_output=True, text=True).stdout
                geometry = dict(line.split("=") for line in shell.split())
                return int(geometry["X"]), int(geometry["Y"])
        time.sleep(0.2)
    raise RuntimeError("the catalog window did not show")


def read_log(log):
    """The batches of the server's log as (connection number, text)."""
    batches = []
    with open(log, encoding="utf-8") as f:
        for line in f:
            if line.startswith("-- connection "):
                batches.append([int(line.split()[2].rstrip(",")), ""])
            elif batches:
                batches[-1][1] += line
    return batches


def main():
    with tempfile.TemporaryDirectory() as home:
        log = os.path.join(home, "server.log")
        with LocalServer("--memory", "--sample", "--log", log) as server:
            address = "%s:%d" % (server.host, server.port)
            config = os.path.join(home, "config", "Brantle")
            os.makedirs(config)
            with open(os.path.join(config, "Quillon.conf"), "w") as f:
                f.write("[General]\nLastServer0=%s\nLastServerName=%s\nLastUserName=sa\n"
                        "SecondDBConn=1\n" % (address, address))
            env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), HOME=home)
            env.pop("QT_QPA_PLATFORM", None)
            app = subprocess.Popen([QUILLON], env=env, cwd=home)
            try:
                wait_focus("Connect Server")
                time.sleep(1)  # the dialog puts the focus into the password box once shown
                xdotool("type", "--delay", "20", SA_PASSWORD)
                keys("Return")
                xdotool("search", "--sync", "--onlyvisible", "--pid", str(app.pid), "--name",
                        "^Query - ")
                time.sleep(1)
                click(300, 300)  # into the query window's editor: the frame has the keyboard
                keys("alt+t", "c")  # Tools > Catalog: the active query window's catalog
                x, y = catalog_window(app.pid)
                time.sleep(1)
                click(x + 94, y + 59)  # the server node, first row of the tree
                wait_log(log, "exec sp_server_info")
                # Databases, then sales (fourth: master, tempdb, model, sales), its tables,
                # orders (fifth) and its Fields.
                keys("Right", "Down", "Right")
                keys("Down", "Down", "Down", "Down", "Right")
                wait_log(log, "select name from [sales]..sysobjects where type = 'P'")
                keys("Down", "Right", "Down", "Down", "Down", "Down", "Down", "Right")
                wait_log(log, "o.name = 'orders' order by c.colid")
                keys("Down")
                wait_log(log, "and   o.name = 'orders' ")
                time.sleep(1)
                subprocess.run(["import", "-window", "root", SCREENSHOT], check=True,
                               timeout=120)
                # Each level was read once, on the catalog's own connection.
                batches = read_log(log)
                tables = [c for c, b in batches if "type = 'U' order by name" in b]
                assert len(tables) == 1, batches
                assert tables[0] != batches[0][0], batches
                print("catalog opened, sales/Tables/orders expanded; screenshot %s" % SCREENSHOT)
                return 0
            except Exception:
                subprocess.run(["import", "-window", "root", SCREENSHOT], timeout=120)
                raise
            finally:
                app.kill()
                app.wait(30)


if __name__ == "__main__":
    sys.exit(main())

"""The real quillon on a virtual display: logs in through the Connect dialog with key
presses, runs a script with Ctrl+E, saves the result pane with Ctrl+S and compares it
with what quillon-cli prints for the same script; then opens a second script with
File > Open (a new window with its own login), tiles the two windows with Window > Tile and
runs the opened script. Leaves screenshots in the build folder.

Runs inside xvfb-run. Waits for windows with xdotool search --sync and generous
timeouts; nothing here measures time."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer, SA_PASSWORD  # noqa: E402

QUILLON = os.environ["QUILLON"]
QUILLON_CLI = os.environ["QUILLON_CLI"]
SCREENSHOT = os.environ["SCREENSHOT"]
TILE_SCREENSHOT = os.environ["TILE_SCREENSHOT"]

SCRIPT = """use sales
go
print 'Customers and their regions'
select c.name, c.city, r.name as region, c.credit_limit
from customers c, regions r
where c.region_id = r.region_id
order by c.name
go
select status, count(*) as orders, sum(total) as total
from orders group by status order by status
"""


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


def wait_focus(name, seconds=120):
    """Waits until the window with the keyboard has `name` in its title; returns its id."""
    end = time.monotonic() + seconds
    title = ""
    while time.monotonic() < end:
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
        window = focus.stdout.strip()
        if window:
            title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                                   text=True).stdout.strip()
            if name in title:
                return window
        time.sleep(0.2)
    raise RuntimeError("no window %r got the keyboard (last: %r)" % (name, title))


# Keys go to the window that has the keyboard: without a window manager the program itself
# gives it to its active window (moving it with xdotool would pick one of Qt's own
# unmapped helper windows of the same name).
def keys(*names):
    xdotool("key", "--clearmodifiers", *names)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def focus_frame():
    # A click on the frame's status bar gives the keyboard back to the active query window.
    # No --sync: the pointer may be there already, and then it would wait for a move.
    xdotool("mousemove", "500", "690")
    xdotool("click", "1")
    time.sleep(0.3)


def save_result(path):
    """Ctrl+S on the active window's Result page, into path; returns the text saved."""
    focus_frame()
    keys("ctrl+s")
    wait_focus("Save")
    time.sleep(0.5)
    type_text(path)
    keys("Return")
    for _ in range(600):
        if os.path.exists(path):
            break
        time.sleep(0.1)
    with open(path, encoding="utf-8") as f:
        return f.read()


def open_and_tile(home):
    """File > Open of a script: a new window asks for its login and holds the script; then
    Window > Tile puts both windows side by side. Returns what the opened script printed."""
    opened = os.path.join(home, "opened.sql")
    with open(opened, "w") as f:
        f.write("print 'opened through File Open'\n")
    focus_frame()
    keys("alt+f")
    time.sleep(0.5)
    keys("o")
    wait_focus("Open")
    time.sleep(0.5)
    type_text(opened)
    keys("Return")
    wait_focus("Connect Server")
    time.sleep(1)
    type_text(SA_PASSWORD)
    keys("Return")
    wait_focus("Quillon")
    time.sleep(1)
    focus_frame()
    keys("alt+w")
    time.sleep(0.5)
    keys("t")
    time.sleep(1)
    # The new window is the active one: its script runs and its result is saved.
    keys("ctrl+e")
    text = ""
    for attempt in range(20):
        time.sleep(1)
        text = save_result(os.path.join(home, "opened%d.txt" % attempt))
        if "opened through File Open" in text:
            break
    subprocess.run(["import", "-window", "root", TILE_SCREENSHOT], check=True, timeout=120)
    return text


def main():
    with LocalServer("--memory", "--sample") as server, tempfile.TemporaryDirectory() as home:
        address = "%s:%d" % (server.host, server.port)
        # The user's store lives under XDG_CONFIG_HOME: a fresh one that remembers the server
        # and the login name, as after an earlier session, so the password is what is asked.
        config = os.path.join(home, "config", "Brantle")
        os.makedirs(config)
        with open(os.path.join(config, "Quillon.conf"), "w") as f:
            f.write("[General]\nLastServer0=%s\nLastServerName=%s\nLastUserName=sa\n"
                    % (address, address))
        script = os.path.join(home, "report.sql")
        with open(script, "w") as f:
            f.write(SCRIPT)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), HOME=home)
        env.pop("QT_QPA_PLATFORM", None)
        app = subprocess.Popen([QUILLON, script], env=env, cwd=home)
        try:
            wait_window(app.pid, "Connect Server")
            wait_focus("Connect Server")
            time.sleep(1)  # the dialog puts the focus into the password box once shown
            type_text(SA_PASSWORD)
            keys("Return")
            wait_focus("Quillon")
            time.sleep(1)
            click(380, 31, 2)  # the query window's title bar: maximised in the frame
            time.sleep(1)
            click(400, 300)  # into the editor
            keys("ctrl+e")

            cli = subprocess.run([QUILLON_CLI, "-S", address, "-U", "sa"], input=SCRIPT,
                                 capture_output=True, text=True, timeout=120,
                                 env=dict(os.environ, QUILLON_PASSWORD=SA_PASSWORD)).stdout
            assert "Customers and their regions" in cli, cli

            # Save the result pane until it holds the whole run (it may still be going).
            saved = ""
            for attempt in range(20):
                time.sleep(1)
                out = os.path.join(home, "result%d.txt" % attempt)
                click(400, 400)  # the result pane
                keys("ctrl+s")
                wait_focus("Save")
                time.sleep(0.5)
                type_text(out)
                keys("Return")
                for _ in range(600):
                    if os.path.exists(out):
                        break
                    time.sleep(0.1)
                if not os.path.exists(out):
                    continue
                with open(out, encoding="utf-8") as f:
                    saved = f.read()
                if saved == cli:
                    break
            subprocess.run(["import", "-window", "root", SCREENSHOT], check=True, timeout=120)
            if saved != cli:
                print("pane:\n%s\ncli:\n%s" % (saved, cli))
                return 1
            opened_text = open_and_tile(home)
            if "opened through File Open" not in opened_text:
                print("the opened script's run gave:\n%s" % opened_text)
                return 1
            print("the pane equals quillon-cli's output (%d lines); screenshots %s, %s"
                  % (cli.count("\n"), SCREENSHOT, TILE_SCREENSHOT))
            return 0
        except Exception:
            # What the display showed when it went wrong.
            subprocess.run(["import", "-window", "root", SCREENSHOT], timeout=120)
            raise
        finally:
            app.kill()
            app.wait(30)


if __name__ == "__main__":
    sys.exit(main())

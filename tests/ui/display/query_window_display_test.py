"""The real quillon on a virtual display: logs in through the Connect dialog with key
presses, runs a script with Ctrl+E, saves the result pane with Ctrl+S and compares it
with what quillon-cli prints for the same script; then opens a second script with
File > Open (a new window with its own login), tiles the two windows with Window > Tile and
runs the opened script. Leaves screenshots in the build folder.

Runs on a virtual display of its own (xvfb_display.py), bare or under a window manager
(WINDOW_MANAGER). Finds the query window by its title bar on the screen, wherever the frame put
it; each step waits, with a generous deadline, for what it checks to show; nothing here
measures time."""
import functools
import os
import subprocess
import sys
import tempfile
import time

import display_session
from display_session import (active_title_runs, click, log_in, menu, poll, query_window_title,
                             quillon, screen_pixels, shot, type_text, wait_file, wait_focus,
                             wait_gone, wait_logged_in, wait_window, window_manager)

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer, SA_PASSWORD  # noqa: E402

QUILLON_CLI = os.environ["QUILLON_CLI"]
SCREENSHOT = os.environ["SCREENSHOT"]
TILE_SCREENSHOT = os.environ["TILE_SCREENSHOT"]

# Each key here is followed by its own wait.
keys = functools.partial(display_session.keys, pause=0)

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


def save_result(pid, path, focus):
    """Ctrl+S on the active window's Result page (`focus` gives it the keyboard), into path;
    returns the text saved, "" when no file came."""
    focus()
    keys("ctrl+s")
    wait_focus("Save")
    time.sleep(0.5)  # the file name box takes the keyboard once the dialog is shown
    type_text(path)
    keys("Return")
    found = wait_file(path)
    wait_gone(pid, "Save")
    if not found:
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read()


def saved_until(pid, home, name, focus, accept):
    """Saves the result pane again and again (the run may still be going) until `accept`
    takes the text; returns the last text saved."""
    attempts = iter(range(1000))
    return poll("a saved result pane that holds the whole run",
                lambda: save_result(pid, os.path.join(home, "%s%d.txt" % (name, next(attempts))),
                                    focus),
                accept, seconds=60, every=0.5)


def open_and_tile(home, pid):
    """File > Open of a script: a new window asks for its login and holds the script; then
    Window > Tile puts both windows side by side. Returns what the opened script printed."""
    opened = os.path.join(home, "opened.sql")
    with open(opened, "w") as f:
        f.write("print 'opened through File Open'\n")
    focus_frame = functools.partial(display_session.focus_frame, pid)
    focus_frame()
    menu(pid, "alt+f", "o")
    wait_focus("Open")
    time.sleep(0.5)  # the file name box takes the keyboard once the dialog is shown
    type_text(opened)
    keys("Return")
    log_in()
    wait_logged_in(pid)
    focus_frame()
    menu(pid, "alt+w", "t")
    # Tiled: two title bars side by side, the new window's the active one.
    ppm = os.path.join(home, "screen.ppm")
    poll("the windows tiled (a title bar within one half of the screen)",
         lambda: active_title_runs(screen_pixels(ppm)),
         lambda runs: runs and max(r[2] for r in runs) - min(r[1] for r in runs) < 700,
         every=0.5, show=lambda runs: runs[:4])
    # The new window is the active one: its script runs and its result is saved.
    keys("ctrl+e")
    text = saved_until(pid, home, "opened", focus_frame,
                       lambda text: "opened through File Open" in text)
    shot(TILE_SCREENSHOT, check=True)
    return text


def main():
    with tempfile.TemporaryDirectory() as home, window_manager(home):
        return run(home)


def run(home):
    with LocalServer("--memory", "--sample") as server:
        address = "%s:%d" % (server.host, server.port)
        script = os.path.join(home, "report.sql")
        with open(script, "w") as f:
            f.write(SCRIPT)
        # A fresh store that remembers the server and the login name, as after an earlier
        # session, so the password is what is asked.
        with quillon(home, server, script, screenshot=SCREENSHOT) as app:
            wait_window(app.pid, "Connect Server")
            log_in()
            wait_logged_in(app.pid)
            # The query window's title bar, wherever the frame opened: maximised in the frame,
            # where it has no title bar of its own.
            ppm = os.path.join(home, "screen.ppm")
            x, y = query_window_title(ppm)
            click(x, y, 2)
            poll("the query window maximised (its title bar gone)",
                 lambda: active_title_runs(screen_pixels(ppm)), lambda runs: not runs,
                 every=0.5, show=lambda runs: runs[:4])
            inside = (x, y + 200)  # the editor, and after the run the result pane
            click(*inside)
            keys("ctrl+e")

            cli = subprocess.run([QUILLON_CLI, "-S", address, "-U", "sa"], input=SCRIPT,
                                 capture_output=True, text=True, timeout=120,
                                 env=dict(os.environ, QUILLON_PASSWORD=SA_PASSWORD)).stdout
            assert "Customers and their regions" in cli, cli

            # Save the result pane until it holds the whole run (it may still be going).
            try:
                saved_until(app.pid, home, "result", lambda: click(*inside),
                            lambda saved: saved == cli)
            except AssertionError:
                print("cli:\n%s" % cli)
                raise
            shot(SCREENSHOT, check=True)
            open_and_tile(home, app.pid)
            print("the pane equals quillon-cli's output (%d lines); screenshots %s, %s"
                  % (cli.count("\n"), SCREENSHOT, TILE_SCREENSHOT))
            return 0

if __name__ == "__main__":
    sys.exit(main())

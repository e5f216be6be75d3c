"""The real quillon on a virtual display: logs in with key presses, opens the query
window's catalog from the frame's Tools menu, expands the sales database and the orders table with
the keyboard and shows its columns; the server's log must hold the catalog's statements for
exactly those steps. Leaves a screenshot in the build folder.

Runs on a virtual display of its own (xvfb_display.py), bare or under a window manager
(WINDOW_MANAGER); only keys reach the catalog. Waits for windows, the keyboard and the server's
log, each with a generous deadline; nothing here measures time."""
import os
import sys
import tempfile
import time

from display_session import (focus_frame, keys, log_in, menu, quillon, shot, wait_focus,
                             wait_query_window, wait_still, wait_text, wait_window,
                             window_manager)

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer  # noqa: E402

SCREENSHOT = os.environ["SCREENSHOT"]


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
    with tempfile.TemporaryDirectory() as home, window_manager(home):
        log = os.path.join(home, "server.log")
        with LocalServer("--memory", "--sample", "--log", log) as server, \
                quillon(home, server, settings="SecondDBConn=1\n", screenshot=SCREENSHOT) as app:
            log_in()
            wait_query_window(home)
            focus_frame(app.pid)
            menu(app.pid, "alt+t", "c")  # Tools > Catalog: the active query window's catalog
            catalog = wait_window(app.pid, "^Catalog")
            wait_focus("Catalog")
            time.sleep(1)  # the filter box takes the keyboard once the window is shown
            keys("Tab")  # from the filter into the tree: its first row, the server, is current
            wait_text(log, "exec sp_server_info")
            # Databases, then sales (fourth: master, tempdb, model, sales), its tables,
            # orders (fifth) and its Fields.
            keys("Right", "Down", "Right")
            keys("Down", "Down", "Down", "Down", "Right")
            wait_text(log, "select name from [sales]..sysobjects where type = 'P'")
            keys("Down", "Right", "Down", "Down", "Down", "Down", "Down", "Right")
            wait_text(log, "o.name = 'orders' order by c.colid")
            keys("Down")
            wait_text(log, "and   o.name = 'orders' ")
            wait_still(catalog, os.path.join(home, "catalog.png"))
            shot(SCREENSHOT, check=True)
            # Each level was read once, on the catalog's own connection.
            batches = read_log(log)
            tables = [c for c, b in batches if "type = 'U' order by name" in b]
            assert len(tables) == 1, batches
            assert tables[0] != batches[0][0], batches
            print("catalog opened, sales/Tables/orders expanded; screenshot %s" % SCREENSHOT)
            return 0

if __name__ == "__main__":
    sys.exit(main())

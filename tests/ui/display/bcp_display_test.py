"""The real quillon on a virtual display: logs in through the Connect dialog, opens
Tools > Zevozi ROD with the keyboard, copies the sample's 500-row table sales..order_items
out in character format and compares the data file with what quillon-cli bcp writes for
the same table; leaves screenshots of the wizard in the build folder.

Runs inside xvfb-run, bare or under a window manager (WINDOW_MANAGER); waits with generous
timeouts."""
import os
import subprocess
import sys
import tempfile
import time

from display_session import (focus_frame, keys, log_in, quillon, shot, type_text, wait_file,
                             wait_focus, wait_query_window, wait_window, window_manager)

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer, SA_PASSWORD  # noqa: E402

QUILLON_CLI = os.environ["QUILLON_CLI"]
SCREENSHOT = os.environ["SCREENSHOT"]  # the summary page after the copy


def main():
    with tempfile.TemporaryDirectory() as home, window_manager(home):
        return run(home)


def run(home):
    base, ext = os.path.splitext(SCREENSHOT)
    with LocalServer("--memory", "--sample") as server:
        address = "%s:%d" % (server.host, server.port)
        data = os.path.join(home, "order_items.txt")
        with quillon(home, server, screenshot=SCREENSHOT) as app:
            wait_window(app.pid, "Connect Server")
            log_in()
            wait_query_window(home)
            focus_frame(app.pid)
            keys("alt+t", "z")  # Tools > Zevozi ROD
            wait_focus("Zevozi ROD")
            time.sleep(1)
            # The query window's login is offered; Out, then Next.
            keys("alt+o", "alt+n")
            time.sleep(2)
            # The tree has the keyboard: sales, open it, Tables, open it, the table.
            type_text("sales")
            keys("Right", "Down", "Right")
            time.sleep(1)
            type_text("order_items")
            keys("Tab")
            type_text(data)
            shot(base + "_table" + ext)
            keys("alt+n")
            time.sleep(1)
            # Options page: Maximum Errors has the keyboard; four fields on is the format.
            keys("Tab", "Tab", "Tab", "Tab")
            type_text("Ch")
            keys("alt+n")
            time.sleep(1)
            keys("alt+f")
            wait_focus("Quillon")  # the information box "Data transfer completed"
            wait_file(data)
            time.sleep(1)
            shot(SCREENSHOT)
            keys("Return")
            time.sleep(1)

            expected = os.path.join(home, "cli.txt")
            cli = subprocess.run([QUILLON_CLI, "bcp", "sales..order_items", "out", expected,
                                  "-S", address, "-U", "sa", "-c"], capture_output=True,
                                 text=True, timeout=120,
                                 env=dict(os.environ, QUILLON_PASSWORD=SA_PASSWORD))
            if cli.returncode != 0:
                print(cli.stdout + cli.stderr)
                return 1
            with open(expected, "rb") as f:
                want = f.read()
            got = b""
            if os.path.exists(data):
                with open(data, "rb") as f:
                    got = f.read()
            if got != want or want.count(b"\n") != 500:
                print("wizard wrote %d bytes (%d lines), quillon-cli %d bytes (%d lines)"
                      % (len(got), got.count(b"\n"), len(want), want.count(b"\n")))
                return 1
            keys("alt+c")  # Close
            print("the wizard's file equals quillon-cli bcp's (500 rows); screenshots %s"
                  % SCREENSHOT)
            return 0


if __name__ == "__main__":
    sys.exit(main())

"""The real quillon on a virtual display: logs in through the Connect dialog, opens
Tools > Zevozi ROD with the keyboard, copies the sample's 500-row table sales..order_items
out in character format and compares the data file with what quillon-cli bcp writes for
the same table; leaves screenshots of the wizard in the build folder.

Runs on a virtual display of its own (xvfb_display.py), bare or under a window manager
(WINDOW_MANAGER); each step waits, with a generous deadline, for the wizard to show its
outcome."""
import os
import subprocess
import sys
import tempfile
import time

from display_session import (find_windows, focus_frame, keys, log_in, menu, poll, quillon,
                             redrawn, shot, type_text, wait_focus, wait_query_window,
                             wait_window, window_manager)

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
            menu(app.pid, "alt+t", "z")  # Tools > Zevozi ROD
            wizard = wait_focus("Zevozi ROD")
            time.sleep(1)  # its first page takes the keyboard once shown
            page = os.path.join(home, "wizard.png")

            def step(*names):
                redrawn(wizard, page, lambda: keys(*names))

            # The query window's login is offered; Out, then Next.
            step("alt+o", "alt+n")
            # The tree has the keyboard: sales, open it, Tables, open it, the table.
            redrawn(wizard, page, lambda: (type_text("sales"), keys("Right", "Down", "Right")))
            type_text("order_items")
            keys("Tab")
            type_text(data)
            shot(base + "_table" + ext)
            step("alt+n")
            # Options page: Maximum Errors has the keyboard; four fields on is the format.
            keys("Tab", "Tab", "Tab", "Tab")
            type_text("Ch")
            step("alt+n")
            keys("alt+f")
            # The information box "Data transfer completed", titled as the frame is.
            poll("the information box after the copy",
                 lambda: find_windows(app.pid, "^Quillon$"), lambda found: len(found) == 2)
            wait_focus("Quillon")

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
            assert want.count(b"\n") == 500, "quillon-cli wrote %d lines" % want.count(b"\n")

            def written():
                if not os.path.exists(data):
                    return b""
                with open(data, "rb") as f:
                    return f.read()

            poll("the wizard's file equal to quillon-cli's (%d bytes)" % len(want), written,
                 lambda got: got == want,
                 show=lambda got: "%d bytes (%d lines)" % (len(got), got.count(b"\n")))
            shot(SCREENSHOT)
            keys("Return")
            poll("the information box closed", lambda: find_windows(app.pid, "^Quillon$"),
                 lambda found: len(found) == 1)
            keys("alt+c")  # Close
            print("the wizard's file equals quillon-cli bcp's (500 rows); screenshots %s"
                  % SCREENSHOT)
            return 0


if __name__ == "__main__":
    sys.exit(main())

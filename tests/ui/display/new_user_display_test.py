"""What a new user meets first, on a real display with real key presses, with a window
manager (openbox) or without one (WINDOW_MANAGER=openbox or none): focus rules differ.

CASE picks one:
  type_after_login     log in through the Connect dialog and type at once, no click;
  type_over_selection  start logged in from the command line (-S -U -d, QUILLON_PASSWORD),
                       then Ctrl+A or Shift+Home, type, Ctrl+E;
  long_result          a 1,000-row result is drawn without a click: the pane's pixels equal
                       those after the user switches pages (which repaints everything);
  format_grid          the Zevozi ROD format grid's headers read in full;
  keyboard_after_dialogs  after a message box, the wizard and the catalog window close (the
                       catalog by Escape), the keys go on to the query window.

What was typed is checked on the server (the statements create tables and rows there);
screenshots go to SCREENSHOT's folder. Waits are generous; nothing here measures time."""
import os
import subprocess
import sys
import tempfile
import time

from display_session import (find_windows, keys, log_in, quillon, shot, type_text, wait_focus,
                             wait_gone, wait_query_window, wait_window, window_manager)

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer, SA_PASSWORD  # noqa: E402

CASE = os.environ["CASE"]
WINDOW_MANAGER = os.environ.get("WINDOW_MANAGER", "none")
SCREENSHOT = os.environ["SCREENSHOT"]
BASE, EXT = os.path.splitext(SCREENSHOT)


def wait_until(what, check, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.5)
    raise RuntimeError("never happened: " + what)


def rows_of(server, sql):
    """The rows of a query on the server, [] when it fails (the table is not there yet)."""
    try:
        with server.connect() as conn, conn.cursor() as cursor:
            cursor.execute(sql)
            return cursor.fetchall()
    except Exception:  # noqa: BLE001 - pytds raises several kinds for a missing table
        return []


def run_typed(server, statement, what, sql, rows):
    """Types a statement into the query window, runs it with Ctrl+E and waits until the
    server answers `sql` with `rows`."""
    type_text(statement)
    keys("ctrl+e")
    wait_until(what, lambda: rows_of(server, sql) == rows)


def frame_window(pid):
    """The frame's window id (the one whose title is exactly "Quillon", or ends in it)."""
    for window in find_windows(pid, "Quillon"):
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                              text=True).stdout.strip()
        if name == "Quillon" or name.startswith("Query - "):
            return window
    raise RuntimeError("no frame window")


def wait_connected(app):
    """The first query window is up, logged in."""
    wait_query_window(app.home)
    time.sleep(1)


def case_type_after_login(server, home):
    with quillon(home, server, screenshot=SCREENSHOT) as app:
        wait_until("the Connect dialog", lambda: find_windows(app.pid, "Connect Server"), 120)
        log_in()
        wait_connected(app)
        # Straight on, as a user would: no click. Spaces were the New Query button's.
        run_typed(server, "create table typed_after_login (n int)", "the typed statement ran",
                  "select count(*) from typed_after_login", [(0,)])
        shot(SCREENSHOT, check=True)


def start_connected(home, server):
    """quillon logged in from its command line, on the sample database."""
    os.environ["QUILLON_PASSWORD"] = SA_PASSWORD
    address = "%s:%d" % (server.host, server.port)
    return quillon(home, server, "-S", address, "-U", "sa", "-d", "sales",
                   screenshot=SCREENSHOT)


def case_type_over_selection(server, home):
    with start_connected(home, server) as app:
        wait_connected(app)
        type_text("select 1 as replaced")
        keys("ctrl+a")
        run_typed(server, "create table typed_over_selection (n int)",
                  "the statement typed over Ctrl+A ran",
                  "select count(*) from sales..typed_over_selection", [(0,)])
        shot(BASE + "_ctrl_a" + EXT, check=True)
        # Back on the Query page the keyboard is in the editor again.
        keys("alt+y", "End", "shift+Home")
        run_typed(server, "insert typed_over_selection values (42)",
                  "the statement typed over Shift+Home ran",
                  "select n from sales..typed_over_selection", [(42,)])
        shot(SCREENSHOT, check=True)


def window_image(window, path):
    subprocess.run(["import", "-window", window, path], check=True, timeout=120)


def differing_pixels(a, b):
    done = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", a, b, "null:"],
                          capture_output=True, text=True)
    return int(float(done.stderr.split()[0]))


def case_long_result(server, home):
    with start_connected(home, server) as app:
        wait_connected(app)
        window = frame_window(app.pid)
        # Lines with plenty of ink, so an undrawn pane stands out.
        type_text("set rowcount 1000 select a.order_id, b.product_id, "
                  "'MMMMMMMMMMMMMMMMMMMM' as wide from order_items a, order_items b "
                  "set rowcount 0")
        keys("ctrl+e")
        # Until the run has ended and nothing changes any more.
        before = BASE + "_before" + EXT
        previous = BASE + "_previous" + EXT
        window_image(window, previous)
        for _ in range(60):
            time.sleep(1)
            window_image(window, before)
            if differing_pixels(before, previous) == 0:
                break
            os.replace(before, previous)
        # What a user did to see the result: switch pages; that draws everything again.
        keys("alt+y", "alt+r")
        time.sleep(2)
        after = BASE + "_after" + EXT
        window_image(window, after)
        shot(SCREENSHOT, check=True)
        changed = differing_pixels(before, after)
        # The caret and the focus frame may move; an undrawn result is thousands of pixels.
        if changed > 600:
            raise RuntimeError("the pane changed in %d pixels when it was drawn again (%s, %s)"
                               % (changed, before, after))
        print("the pane was drawn as the rows came (%d pixels differ after a repaint)" % changed)


def case_format_grid(server, home):
    with start_connected(home, server) as app:
        wait_connected(app)
        keys("alt+t", "z")  # Tools > Zevozi ROD
        wait_focus("Zevozi ROD")
        time.sleep(1)
        keys("alt+o", "alt+n")  # Out, Next: the query window's login is offered
        time.sleep(2)
        type_text("sales")
        keys("Right", "Down", "Right")
        time.sleep(1)
        type_text("orders")
        keys("Tab")
        type_text(os.path.join(home, "orders.dat"))
        keys("alt+n")
        time.sleep(1)
        # Custom with the format file bcp.fmt, which does not exist yet: the grid page.
        keys("alt+n")
        time.sleep(2)
        wizard = find_windows(app.pid, "Zevozi ROD")[-1]
        path = BASE + "_grid" + EXT
        window_image(wizard, path)
        shot(SCREENSHOT, check=True)
        check_headers(path)


def case_keyboard_after_dialogs(server, home):
    with start_connected(home, server) as app:
        wait_connected(app)
        # Object Help with nothing selected: an information box, titled as the frame is.
        keys("ctrl+F1")
        wait_until("the information box", lambda: len(find_windows(app.pid, "^Quillon$")) == 2)
        time.sleep(1)
        keys("Return")
        wait_until("the box closed", lambda: len(find_windows(app.pid, "^Quillon$")) == 1)
        time.sleep(1)
        # Without a window manager nobody had the keyboard after a box: these keys were lost.
        keys("alt+t", "z")
        wait_focus("Zevozi ROD")
        time.sleep(1)
        keys("Escape")
        wait_gone(app.pid, "Zevozi ROD")
        time.sleep(1)
        keys("alt+t", "c")
        wait_window(app.pid, "^Catalog")
        wait_focus("Catalog")
        time.sleep(1)
        shot(BASE + "_catalog" + EXT, check=True)
        keys("Escape")  # the catalog's only way out without a window manager
        wait_gone(app.pid, "^Catalog")
        time.sleep(1)
        run_typed(server, "create table typed_after_dialogs (n int)",
                  "the statement typed after the dialogs ran",
                  "select count(*) from sales..typed_after_dialogs", [(0,)])
        shot(SCREENSHOT, check=True)


HEADERS = ["Column Name", "Data Type", "Prefix", "Length", "Term.", "Seq."]


def grey_image(path):
    """The picture as rows of grey levels (0 black, 255 white)."""
    data = subprocess.run(["convert", path, "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                          capture_output=True, check=True).stdout
    magic, width, height, _, pixels = data.split(maxsplit=4)
    assert magic == b"P5"
    width, height = int(width), int(height)
    return [pixels[y * width:(y + 1) * width] for y in range(height)]


def text_width(text):
    """The ink width of a text drawn whole in the desktop's only font (DejaVu Sans)."""
    done = subprocess.run(["convert", "-font", "DejaVu-Sans", "-pointsize", "40",
                           "label:" + text, "-trim", "-format", "%w", "info:"],
                          capture_output=True, text=True, check=True)
    return int(done.stdout)


def header_band(rows):
    """(top, bottom, left, right): the grid's header, below the first long grey line."""
    def line_at(y):
        run = best = 0
        start = best_start = 0
        for x, v in enumerate(rows[y]):
            if 140 <= v <= 215:
                if run == 0:
                    start = x
                run += 1
                if run > best:
                    best, best_start = run, start
            else:
                run = 0
        return (best_start, best_start + best) if best >= 200 else None

    for top in range(len(rows)):
        span = line_at(top)
        if not span:
            continue
        # The grid's frame on top; the header's own line below it, under its first section
        # (which may be narrower than the grid).
        x = span[0] + 3
        for bottom in range(top + 10, min(top + 40, len(rows))):
            if 140 <= rows[bottom][x] <= 215:
                return top, bottom, span[0], span[1]
    return None


def check_headers(path):
    """Every header is drawn whole: the widths of their ink keep the proportions of the texts
    drawn whole (an elided "C…" is about as wide as "S…", while "Column Name" is three and
    a half times "Seq.")."""
    rows = grey_image(path)
    band = header_band(rows)
    if band is None:
        raise RuntimeError("no grid header found in " + path)
    top, bottom, left, right = band
    # Section separators: a thin grey line on the light header, near its top.
    y = top + 3
    separators = [x for x in range(left + 2, right - 1)
                  if rows[y][x] < 225 and rows[y][x - 1] >= 232 and rows[y][x + 1] >= 232]
    edges = [left] + separators[:5] + [right]
    if len(edges) != 7:
        raise RuntimeError("the header has %d sections, not 6 (%s)" % (len(edges) - 1, path))
    ink = []
    for a, b in zip(edges, edges[1:]):
        xs = [x for x in range(a + 2, b - 1) if any(rows[yy][x] < 140
                                                    for yy in range(top + 1, bottom))]
        ink.append(xs[-1] - xs[0] + 1 if xs else 0)
    whole = [text_width(t) for t in HEADERS]
    scales = [i / w for i, w in zip(ink, whole)]
    print("header ink widths %s; the texts drawn whole %s" % (ink, whole))
    if min(scales) <= 0 or max(scales) / min(scales) > 1.3:
        raise RuntimeError("a header is cut: ink widths %s, whole texts %s" % (ink, whole))


def main():
    cases = {"type_after_login": case_type_after_login,
             "type_over_selection": case_type_over_selection,
             "long_result": case_long_result,
             "format_grid": case_format_grid,
             "keyboard_after_dialogs": case_keyboard_after_dialogs}
    with LocalServer("--memory", "--sample") as server, tempfile.TemporaryDirectory() as home:
        with window_manager(home):
            cases[CASE](server, home)
    print("%s (%s): passed; screenshot %s" % (CASE, WINDOW_MANAGER, SCREENSHOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())

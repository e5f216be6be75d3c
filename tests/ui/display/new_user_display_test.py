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
screenshots go to SCREENSHOT's folder. Each step waits, with a generous deadline, for what it
checks to show; nothing here measures time."""
import os
import subprocess
import sys
import tempfile
import time

import display_session
from display_session import (find_windows, focus_window, image_differs, keys, log_in,
                             menu, poll, quillon, redrawn, shot, type_text, wait_focus,
                             wait_frame_focus, wait_gone, wait_query_window, wait_still,
                             wait_window, window_manager)

sys.path.insert(0, os.environ["SUPPORT_DIR"])
from localserver import LocalServer, SA_PASSWORD  # noqa: E402

CASE = os.environ["CASE"]
WINDOW_MANAGER = os.environ.get("WINDOW_MANAGER", "none")
SCREENSHOT = os.environ["SCREENSHOT"]
BASE, EXT = os.path.splitext(SCREENSHOT)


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
    poll(what, lambda: rows_of(server, sql), lambda seen: seen == rows, seconds=60, every=0.5)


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
    wait_frame_focus(app.pid)


def case_type_after_login(server, home):
    with quillon(home, server, screenshot=SCREENSHOT) as app:
        wait_window(app.pid, "Connect Server")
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
        wait_still(window, before, every=1)
        # What a user did to see the result: switch pages; that draws everything again. Each
        # page is awaited on the screen, the result page until it holds still.
        query_page = BASE + "_query" + EXT
        redrawn(window, query_page, lambda: keys("alt+y"))
        after = BASE + "_after" + EXT
        redrawn(window, after, lambda: keys("alt+r"))
        shot(SCREENSHOT, check=True)
        changed = image_differs(before, after)
        # The caret and the focus frame may move; an undrawn result is thousands of pixels.
        if changed > 600:
            raise RuntimeError("the pane changed in %d pixels when it was drawn again (%s, %s)"
                               % (changed, before, after))
        print("the pane was drawn as the rows came (%d pixels differ after a repaint)" % changed)


def case_format_grid(server, home):
    with start_connected(home, server) as app:
        wait_connected(app)
        menu(app.pid, "alt+t", "z")  # Tools > Zevozi ROD
        wizard = wait_focus("Zevozi ROD")
        time.sleep(1)  # its first page takes the keyboard once shown
        page = os.path.join(home, "wizard.png")
        # Out, Next: the query window's login is offered.
        redrawn(wizard, page, lambda: keys("alt+o", "alt+n"))
        redrawn(wizard, page, lambda: (type_text("sales"), keys("Right", "Down", "Right")))
        type_text("orders")
        keys("Tab")
        type_text(os.path.join(home, "orders.dat"))
        redrawn(wizard, page, lambda: keys("alt+n"))
        # Custom with the format file bcp.fmt, which does not exist yet: the grid page.
        keys("alt+n")
        path = BASE + "_grid" + EXT

        def headers():
            window_image(wizard, path)
            try:
                check_headers(path)
                return None
            except RuntimeError as e:
                return str(e)

        poll("the format grid's headers drawn whole", headers, lambda error: error is None,
             every=0.5)
        shot(SCREENSHOT, check=True)


def wait_box(pid):
    """Until a message box (titled as the frame is) is up and has the keyboard."""
    boxes = poll("the information box", lambda: find_windows(pid, "^Quillon$"),
                 lambda found: len(found) == 2)
    frame = display_session.frame_window(pid)
    poll("the keyboard with the information box", focus_window,
         lambda seen: seen[0] in boxes and seen[0] != frame)
    time.sleep(0.5)  # its button takes the keyboard once shown


def back_to_frame(pid):
    """The keyboard back with the frame (on a bare display Qt gives it back itself)."""
    wait_frame_focus(pid)
    time.sleep(0.5)  # and on to the query window's editor


def case_keyboard_after_dialogs(server, home):
    with start_connected(home, server) as app:
        wait_connected(app)
        # Object Help with nothing selected: an information box, titled as the frame is.
        keys("ctrl+F1")
        wait_box(app.pid)
        keys("Return")
        poll("the box closed", lambda: find_windows(app.pid, "^Quillon$"),
             lambda found: len(found) == 1)
        # Without a window manager nobody had the keyboard after a box: these keys were lost.
        back_to_frame(app.pid)
        menu(app.pid, "alt+t", "z")
        wait_focus("Zevozi ROD")
        time.sleep(1)  # its first page takes the keyboard once shown
        keys("Escape")
        wait_gone(app.pid, "Zevozi ROD")
        back_to_frame(app.pid)
        menu(app.pid, "alt+t", "c")
        wait_window(app.pid, "^Catalog")
        wait_focus("Catalog")
        time.sleep(1)  # the filter box takes the keyboard once shown
        shot(BASE + "_catalog" + EXT, check=True)
        keys("Escape")  # the catalog's only way out without a window manager
        wait_gone(app.pid, "^Catalog")
        back_to_frame(app.pid)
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

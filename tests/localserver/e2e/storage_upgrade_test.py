"""A --data directory written by a server that stored money and decimal values as REAL
opens safely: its exact columns are rebuilt with the values carried over exactly, and
values written afterwards read back exactly; a file that cannot be carried over exactly
is refused with its name and left as it was."""
import os
import shutil
import sqlite3
import tempfile
import unittest
from decimal import Decimal as D

import pytds

from localserver import LocalServer, start_for_class

EXACT_TYPES = {55, 63, 106, 108, 60, 110, 122}
MONEY_TYPES = {60, 110, 122}

SHOP = """
create table prices (
    id numeric(9, 0) identity(1, 1) not null,
    m money null, sm smallmoney null, d52 decimal(5, 2) null,
    n18 numeric(18, 0) null, d384 decimal(38, 4) null, label varchar(20) null)
create unique index ux_prices_m on prices (m)
create index ix_prices_label on prices (label)
create table price_log (m money null, note varchar(20) null)
"""
SHOP_TRIGGER = """create trigger tr_prices on prices for insert as
    insert price_log select m, 'added' from inserted"""
SHOP_ROWS = [
    # A REAL keeps 15 digits: more were never kept by the old layout.
    "insert prices (m, sm, d52, n18, d384, label) values"
    " (12345678901.2345, -214748.3648, 999.99, 999999999999999, "
    "1500000000000000000000000000000, 'big')",
    "insert prices (m, sm, d52, n18, d384, label) values"
    " (-0.0001, 0.0001, -0.01, -1, -0.0001, 'small')",
    "insert prices (m, sm, d52, n18, d384, label) values (null, null, null, null, null, 'none')",
]

# REALs an earlier server could hold that are not at the column's scale: the upgrade
# rounds them half away from zero, as SQL Server converts a float.
OFF_SCALE = [  # (label, column, stored REAL, value read)
    ("r1", "m", 2.00005, D("2.0001")),
    ("r2", "m", -2.00005, D("-2.0001")),
    ("r3", "d52", 1.005, D("1.01")),
    ("r4", "d52", -1.2349, D("-1.23")),
    ("r5", "n18", 12345.5, D("12346")),
    ("r6", "sm", 0.33333333, D("0.3333")),
    ("r7", "d384", 0.5, D("0.5000")),
]


def tsql_collation(a, b):
    a, b = a.lower(), b.lower()
    return (a > b) - (a < b)


def open_file(path):
    con = sqlite3.connect(path, isolation_level=None)
    con.create_collation("TSQL", tsql_collation)
    return con


def unscaled(cell):
    """The unscaled integer the current layout stores (INTEGER, or a 16-byte BLOB)."""
    if isinstance(cell, bytes):
        u = int.from_bytes(cell, "big") ^ (1 << 127)
        return u - (1 << 128) if u >= (1 << 127) else u
    return cell


def to_old_layout(path):
    """Rewrites a database file into the layout of servers before exact storage: exact
    columns declared REAL, each value the nearest double of the decimal, no format mark.
    Tables, indexes and catalog rows are otherwise as those servers wrote them."""
    con = open_file(path)
    exact = {}
    for table, column, ctype, scale in con.execute(
            "select o.name, c.name, c.type, coalesce(c.scale, 0) from sysobjects o"
            " join syscolumns c on c.id = o.id where trim(o.type) = 'U'"):
        if ctype in EXACT_TYPES:
            exact[(table, column)] = 4 if ctype in MONEY_TYPES else scale
    # Indexes over exact columns are made again over the REALs; the others stay as they are.
    indexes = []
    for table, name, sql in con.execute("select tbl_name, name, sql from sqlite_master"
                                        " where type = 'index' and sql is not null").fetchall():
        keys = [r[2] for r in con.execute("select * from pragma_index_info(?)", (name,))]
        if any((table, k) in exact for k in keys):
            indexes.append(sql)
            con.execute('drop index "%s"' % name.replace('"', '""'))
    con.execute("pragma writable_schema = on")
    con.execute("update sqlite_master set sql = replace(sql, '\" NUMERIC', '\" REAL')"
                " where type = 'table'")
    con.execute("pragma writable_schema = off")
    con.execute("pragma user_version = 0")
    con.close()
    con = open_file(path)
    con.execute("begin")
    for (table, column), scale in exact.items():
        q = '"%s"' % table.replace('"', '""')
        c = '"%s"' % column.replace('"', '""')
        for rowid, cell in con.execute("select rowid, %s from %s" % (c, q)).fetchall():
            if cell is not None:
                value = float(D(unscaled(cell)).scaleb(-scale))
                con.execute("update %s set %s = ? where rowid = ?" % (q, c), (value, rowid))
    for sql in indexes:
        con.execute(sql)
    con.execute("commit")
    con.close()


def run_script(conn, *batches):
    cur = conn.cursor()
    for b in batches:
        cur.execute(b)


def snapshot(conn, database):
    """Every user table's rows and the catalog rows of the database, in a fixed order."""
    cur = conn.cursor()
    cur.execute("use " + database)
    cur.execute("select name from sysobjects where type = 'U' order by name")
    out = {}
    for (name,) in cur.fetchall():
        cur.execute("select * from [%s] order by 1, 2" % name.replace("]", "]]"))
        out[name] = cur.fetchall()
    for catalog, key in [("sysobjects", "id"), ("syscolumns", "id, colid"),
                         ("sysindexes", "id, indid"), ("syscomments", "id, colid")]:
        cur.execute("select * from %s order by %s" % (catalog, key))
        out[catalog] = cur.fetchall()
    return out


def make_old_directory(root):
    """A data directory as earlier servers left it: master, the sample database sales and
    a database shop, all in the old layout and without model or tempdb."""
    with LocalServer("--data", root) as server, server.connect() as conn:
        run_script(conn, "create database shop", "use shop", SHOP, SHOP_TRIGGER, *SHOP_ROWS)
        before = {db: snapshot(conn, db) for db in ("sales", "shop")}
    os.remove(os.path.join(root, "model.db"))
    for leftover in ("model.db-wal", "model.db-shm"):
        if os.path.exists(os.path.join(root, leftover)):
            os.remove(os.path.join(root, leftover))
    con = open_file(os.path.join(root, "master.db"))
    con.execute("delete from sysdatabases where name in ('model', 'tempdb')")
    con.execute("pragma user_version = 0")
    con.close()
    for name in ("sales", "shop"):
        to_old_layout(os.path.join(root, name + ".db"))
    con = open_file(os.path.join(root, "shop.db"))
    for label, column, real, _ in OFF_SCALE:
        con.execute('insert into prices (id, "%s", label) values (?, ?, ?)' % column,
                    (100 + int(label[1:]), real, label))
    con.close()
    return before


class UpgradedDirectory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qsrv-upgrade-")
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.before = make_old_directory(cls.root)
        start_for_class(cls, "--data", cls.root)
        cls.after = {db: snapshot(cls.conn, db) for db in cls.before}

    def cursor(self, database="shop"):
        cur = self.conn.cursor()
        cur.execute("use " + database)
        return cur

    def test_rows_and_catalog_read_as_before(self):
        for db, tables in self.before.items():
            after = self.after[db]
            for name, rows in tables.items():
                if db == "shop" and name == "prices":
                    after_rows = [r for r in after[name] if r[-1] in ("big", "small", "none")]
                else:
                    after_rows = after[name]
                with self.subTest(database=db, table=name):
                    self.assertEqual(after_rows, rows)

    def test_values_off_the_scale_are_rounded_to_it(self):
        cur = self.cursor()
        for label, column, real, expected in OFF_SCALE:
            with self.subTest(column=column, stored=real):
                cur.execute("select %s from prices where label = %%s" % column, (label,))
                self.assertEqual(cur.fetchall(), [(expected,)])

    def test_written_values_read_back_exactly(self):
        cur = self.cursor()
        cases = [("m", "12.34"), ("m", "-922337203685477.5808"), ("sm", "214748.3647"),
                 ("d52", "-999.99"), ("n18", "-999999999999999999"),
                 ("d384", "-9999999999999999999999999999999999.9999")]
        for i, (column, text) in enumerate(cases):
            with self.subTest(column=column, value=text):
                label = "w%d" % i
                cur.execute("insert prices (%s, label) values (%s, '%s')" % (column, text, label))
                cur.execute("select %s from prices where label = '%s'" % (column, label))
                self.assertEqual(cur.fetchall(), [(D(text),)])
                cur.execute("update prices set %s = %%s where label = '%s'" % (column, label),
                            (D(text),))
                cur.execute("select %s from prices where label = '%s' and %s = %s"
                            % (column, label, column, text))
                self.assertEqual(cur.fetchall(), [(D(text),)])
        # An upgraded table of the sample database, in a transaction the test takes back.
        first = self.before["sales"]["products"][0]
        cur.execute("begin tran")
        cur.execute("update sales..products set unit_price = unit_price + $0.01,"
                    " list_price = list_price - 0.01 where product_id = %d" % first[0])
        cur.execute("select unit_price, list_price from sales..products"
                    " where product_id = %d" % first[0])
        self.assertEqual(cur.fetchall(), [(first[2] + D("0.01"), first[4] - D("0.01"))])
        cur.execute("rollback tran")

    def test_identity_index_and_trigger_still_work(self):
        cur = self.cursor()
        last = len(SHOP_ROWS)
        cur.execute("insert prices (m, label) values (7.7, 'ident')")
        cur.execute("select id from prices where label = 'ident'")
        self.assertEqual(cur.fetchall(), [(last + 1,)])
        cur.execute("select m, note from price_log where m = 7.7")
        self.assertEqual(cur.fetchall(), [(D("7.7000"), "added")])
        with self.assertRaises(pytds.IntegrityError):
            cur.execute("insert prices (m, label) values (7.70, 'again')")
        cur.execute("select label from prices where m = 12345678901.2345")
        self.assertEqual(cur.fetchall(), [("big",)])

    def test_files_carry_the_mark_and_unscaled_values(self):
        self.conn.cursor().execute("create database fresh")
        for name in ("master", "sales", "shop", "fresh"):
            con = open_file(os.path.join(self.root, name + ".db"))
            with self.subTest(file=name):
                self.assertEqual(con.execute("pragma user_version").fetchone(), (2,))
                declared = {con.execute("select type from pragma_table_info(?) where name = ?",
                                        (t, c)).fetchone()[0]
                            for t, c in con.execute(
                                "select o.name, c.name from sysobjects o join syscolumns c"
                                " on c.id = o.id where trim(o.type) = 'U' and"
                                " c.type in (55, 63, 106, 108, 60, 110, 122)").fetchall()}
                self.assertIn(declared, (set(), {"NUMERIC"}))
            con.close()
        con = open_file(os.path.join(self.root, "shop.db"))
        cells = con.execute("select m, d384 from prices where label = 'small'").fetchone()
        self.assertEqual((cells[0], unscaled(cells[1])), (-1, -1))
        con.close()
        # Opened again, nothing more changes.
        with LocalServer("--data", self.root) as again, again.connect() as conn:
            cur = conn.cursor()
            cur.execute("select m from shop..prices where label = 'r1'")
            self.assertEqual(cur.fetchall(), [(D("2.0001"),)])


class RefusedFiles(unittest.TestCase):
    # (database, how its file is spoilt, words of the refusal)
    CASES = [
        ("inf", "update prices set m = 1e999 where label = 'big'", "holds inf"),
        ("huge", "update prices set d384 = 1e40 where label = 'big'", "holds 1e+40"),
        ("newer", "pragma user_version = 7", "storage format 7"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qsrv-refuse-")
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        with LocalServer("--data", cls.root) as server, server.connect() as conn:
            for name, _, _ in cls.CASES:
                run_script(conn, "create database " + name, "use " + name, SHOP, *SHOP_ROWS)
        for name, spoil, _ in cls.CASES:
            path = os.path.join(cls.root, name + ".db")
            to_old_layout(path)
            con = open_file(path)
            con.execute(spoil)
            con.close()
        start_for_class(cls, "--data", cls.root)

    def test_each_is_refused_by_name_and_left_as_it_was(self):
        cur = self.conn.cursor()
        for name, spoil, words in self.CASES:
            path = os.path.join(self.root, name + ".db")
            with self.subTest(database=name):
                with self.assertRaises(pytds.OperationalError) as raised:
                    cur.execute("use " + name)
                self.assertIn(path, str(raised.exception))
                self.assertIn(words, str(raised.exception))
                con = open_file(path)
                self.assertEqual(
                    con.execute("select typeof(m) from prices where label = 'small'").fetchone(),
                    ("real",))
                con.close()
        cur.execute("select count(*) from sales..products")
        self.assertGreater(cur.fetchone()[0], 0)


if __name__ == "__main__":
    unittest.main()

"""FreeTDS's command-line tools against quillon-server: freebcp copies a table that
holds every type out and back in (character, native, format file) and the copy equals
the original row for row; tsql and bsqldb run the catalog procedures."""
import io
import os
import subprocess
import tempfile
import unittest

from localserver import LocalServer, SA_PASSWORD, write_freetds_conf
from system_catalog_test import rows

COLUMNS = [
    ("id", "int not null"), ("c_tinyint", "tinyint null"), ("c_smallint", "smallint null"),
    ("c_int", "int null"), ("c_bit", "bit not null"), ("c_real", "real null"),
    ("c_float", "float null"), ("c_money", "money null"), ("c_smallmoney", "smallmoney null"),
    ("c_datetime", "datetime null"), ("c_smalldatetime", "smalldatetime null"),
    ("c_decimal", "decimal(12,4) null"), ("c_numeric", "numeric(18,0) null"),
    ("c_char", "char(10) null"), ("c_varchar", "varchar(50) null"), ("c_text", "text null"),
    ("c_binary", "binary(6) null"), ("c_varbinary", "varbinary(20) null"),
    ("c_image", "image null"),
]

# Values that every format can carry exactly (character format writes floats and
# dates as text, so they are chosen to print without loss).
ROWS = [
    "(1, 255, -32768, 2147483647, 1, 3.5, 2.5, 123456789.1234, -214748.3648, "
    "'1998-12-31 23:59:59', '2079-06-06 23:59', 12345678.1234, 123456789012345, 'fixed', "
    "'varying text', 'a long text value', 0x000102030405, 0xdeadbeef, 0x89504e47)",
    "(2, 0, 0, -2147483648, 0, -1.25, -0.125, -98765.4321, 214748.3647, "
    "'1753-01-01 00:00:00', '1900-01-01 00:00', -0.0001, -999999999999999, 'it''s', "
    "'tab-free text', 'x', 0xffffffffffff, 0x00, 0x00)",
    "(id, c_bit) values (3, 0)",   # every other column NULL
    "(4, 7, 7, 7, 1, 0, 0, 0, 0, '2026-02-28 12:00:00', '2026-02-28 12:00', 0, 0, 'a', 'b', "
    "'c', 0x01, 0x0102, 0x010203)",
]


def format_file(path):
    with open(path, "w") as f:
        f.write("8.0\n%d\n" % len(COLUMNS))
        for i, (name, _) in enumerate(COLUMNS, 1):
            term = "\\n" if i == len(COLUMNS) else "|"
            f.write('%d SYBCHAR 0 4000 "%s" %d %s\n' % (i, term, i, name))


class Tools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = LocalServer("--memory", "--sample")
        cls.addClassCleanup(cls.server.close)
        cls.dir = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.dir.cleanup)
        conf = write_freetds_conf(cls.dir.name, cls.server, charset="UTF-8")
        cls.env = dict(os.environ, FREETDSCONF=conf)
        cls.conn = cls.server.connect(database="sales")
        cur = cls.conn.cursor()
        cols = ", ".join("%s %s" % c for c in COLUMNS)
        for table in ("bcp_source", "bcp_char", "bcp_native", "bcp_format"):
            cur.execute("create table %s (%s)" % (table, cols))
        for r in ROWS:
            cur.execute("insert into bcp_source " + ("" if r.startswith("(id,") else "values ") + r)
        cur.execute("select * into bcp_source_no_nulls from bcp_source where c_int is not null")

    @classmethod
    def tearDownClass(cls):
        cls.conn.close()

    def tool(self, program, *args, stdin=None):
        proc = subprocess.run([os.environ.get(program.upper(), program), *args], input=stdin,
                              capture_output=True, text=True, env=self.env, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return proc.stdout

    def bcp(self, table, direction, datafile, *mode):
        return self.tool("freebcp", "sales.dbo." + table, direction, datafile, "-S", "quillon",
                         "-U", "sa", "-P", SA_PASSWORD, *mode)

    def table_rows(self, table):
        cur = self.conn.cursor()
        return rows(cur, "select * from sales..%s order by id" % table)

    def test_round_trips(self):
        fmt = os.path.join(self.dir.name, "bcp.fmt")
        format_file(fmt)
        original = self.table_rows("bcp_source")
        self.assertEqual(len(original), len(ROWS))
        # FreeTDS 1.3.17's own native format cannot read back the NULL of a nullable
        # fixed-length column that it wrote (its prefix byte), so the native copy leaves
        # the all-NULL row out; character formats carry it.
        for target, mode, source in [("bcp_char", ["-c"], "bcp_source"),
                                     ("bcp_native", ["-n"], "bcp_source_no_nulls"),
                                     ("bcp_format", ["-f", fmt], "bcp_source")]:
            with self.subTest(mode=mode[0]):
                expected = self.table_rows(source)
                data = os.path.join(self.dir.name, target + ".dat")
                out = self.bcp(source, "out", data, *mode)
                self.assertIn("%d rows copied" % len(expected), out)
                out = self.bcp(target, "in", data, *mode)
                self.assertIn("%d rows copied" % len(expected), out)
                copy = self.table_rows(target)
                for before, after in zip(expected, copy):
                    self.assertEqual(before, after)
                self.assertEqual(len(copy), len(expected))

    def test_null_literals_of_every_type_copy_too(self):
        cur = self.conn.cursor()
        cols = ", ".join("%s %s" % c for c in COLUMNS)
        cur.execute("create table bcp_nulls (%s)" % cols)
        cur.execute("create table bcp_nulls_copy (%s)" % cols)
        cur.execute("insert into bcp_nulls values (1%s)"
                    % "".join(", 0" if name == "c_bit" else ", null" for name, _ in COLUMNS[1:]))
        data = os.path.join(self.dir.name, "nulls.dat")
        self.bcp("bcp_nulls", "out", data, "-c")
        self.bcp("bcp_nulls_copy", "in", data, "-c")
        self.assertEqual(self.table_rows("bcp_nulls_copy"), self.table_rows("bcp_nulls"))
        # bit cannot be NULL: it holds the 0 inserted above.
        expected = tuple(False if name == "c_bit" else None for name, _ in COLUMNS[1:])
        self.assertEqual(self.table_rows("bcp_nulls")[0][1:], expected)

    def test_identity_kept_only_when_asked(self):
        cur = self.conn.cursor()
        cur.execute("create table bcp_ident (id int identity(1, 1) not null, name varchar(20) null)")
        data = os.path.join(self.dir.name, "regions.dat")
        with open(data, "w") as f:
            f.write("40\tforty\n50\tfifty\n")
        self.bcp("bcp_ident", "in", data, "-c")
        self.assertEqual(rows(cur, "select id, name from bcp_ident order by id"),
                         [(1, "forty"), (2, "fifty")])
        self.bcp("bcp_ident", "in", data, "-c", "-E")
        self.assertEqual([r[0] for r in rows(cur, "select id from bcp_ident order by id")],
                         [1, 2, 40, 50])

    def test_row_breaking_a_rule_fails_its_batch(self):
        cur = self.conn.cursor()
        cur.execute("create table bcp_rule (id int not null, name varchar(5) null)")
        data = os.path.join(self.dir.name, "rule.dat")
        with open(data, "w") as f:
            f.write("1\tone\n2\ttwo\n\tnull\n4\tfour\n")
        # Batches of two: the first is kept, the second fails and freebcp says so.
        proc = subprocess.run(["freebcp", "sales.dbo.bcp_rule", "in", data, "-S", "quillon", "-U",
                               "sa", "-P", SA_PASSWORD, "-c", "-b", "2"],
                              capture_output=True, text=True, env=self.env, timeout=60)
        self.assertNotEqual(proc.returncode, 0, proc.stdout)
        self.assertIn("Msg 515", proc.stdout + proc.stderr)
        self.assertEqual(rows(cur, "select id from bcp_rule order by id"), [(1,), (2,)])
        # pytds sees the error too, and none of its rows stay.
        with self.assertRaises(Exception) as raised:
            cur.copy_to(io.StringIO("5\tfive\nNULL\tnull\n"), "bcp_rule", null_string="NULL",
                        columns=["id", "name"])
        self.assertIn("does not allow nulls", str(raised.exception))
        self.assertEqual(rows(cur, "select id from bcp_rule order by id"), [(1,), (2,)])

    def test_tsql_runs_catalog_procedures(self):
        out = self.tool("tsql", "-S", "quillon", "-U", "sa", "-P", SA_PASSWORD,
                        stdin="use sales\ngo\nexec sp_helpindex orders\ngo\n"
                              "select name from master..sysdatabases order by name\ngo\nexit\n")
        self.assertIn("ix_orders_customer_date_status", out)
        self.assertIn("customer_id, order_date, status", out)
        self.assertIn("sales", out)

    def test_bsqldb_runs_the_sample_procedures(self):
        script = os.path.join(self.dir.name, "script.sql")
        with open(script, "w") as f:
            f.write("declare @total money\n"
                    "exec region_sales 2, @total output\n"
                    "select @total\n"
                    "go\n"
                    "exec sp_who\n"
                    "go\n")
        out = self.tool("bsqldb", "-S", "quillon", "-U", "sa", "-P", SA_PASSWORD, "-D", "sales",
                        "-i", script)
        cur = self.conn.cursor()
        region = rows(cur, "select name from regions where region_id = 2")[0][0]
        self.assertIn(region, out)
        self.assertIn("AWAITING COMMAND", out)


if __name__ == "__main__":
    unittest.main()

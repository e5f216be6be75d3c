"""nchar/nvarchar/ntext and N'...' keep every Unicode character; varchar keeps the
server's single-byte code page (CP1252), so what it lacks becomes '?'; binary and
nvarchar convert through UTF-16; the (max) types come back as declared. Through pytds
and FreeTDS (tsql, freebcp)."""
import os
import tempfile
import unittest

import pytds

from localserver import run_freetds_tool, start_for_class, write_freetds_conf

# Cyrillic, CJK, Greek, a character beyond the BMP (two UTF-16 units) and CP1252's own.
TEXTS = ["Привет", "漢字かな", "ΑΒΓ δ", "smile 😀", "café €‰"]


def units(s):
    return len(s.encode("utf-16-le")) // 2


def code_page_char(b):
    """The character of byte `b` in the server's code page: CP1252, with the bytes it leaves
    undefined read as the C1 controls of the same number."""
    try:
        return bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(b)


def in_code_page(s):
    return s.encode("cp1252", errors="replace").decode("cp1252")


class UnicodeValues(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        cur = cls.conn.cursor()
        cur.execute("create table u (id int not null, n nvarchar(20) null, f nchar(12) null, "
                    "t ntext null, v varchar(20) null, m nvarchar(max) null)")
        for i, s in enumerate(TEXTS):
            lit = "N'%s'" % s
            cur.execute("insert u values (%d, %s, %s, %s, %s, %s)" % (i, lit, lit, lit, lit, lit))
        cur.execute("insert u (id) values (99)")

    def cursor(self):
        return self.conn.cursor()

    def test_unicode_and_nchar_take_code_points(self):
        cur = self.cursor()
        cur.execute("select unicode(n), nchar(unicode(n)) from u where id < 99 order by id")
        for s, (code, first) in zip(TEXTS, cur.fetchall()):
            with self.subTest(text=s):
                self.assertEqual(code, ord(s.encode("utf-16-le")[:2].decode("utf-16-le",
                                                                            "surrogatepass")))
                if code < 0xD800 or code > 0xDFFF:
                    self.assertEqual(first, s[0])
        cur.execute("select ascii(char(128)), unicode(char(128)), ascii(nchar(8364))")
        self.assertEqual(cur.fetchone(), (128, 0x20AC, 128))

    def test_literal_and_columns_keep_every_character(self):
        cur = self.cursor()
        cur.execute("select n, f, t, v, m, datalength(n), datalength(f), datalength(v), len(n) "
                    "from u order by id")
        rows = cur.fetchall()
        for s, row in zip(TEXTS, rows):
            with self.subTest(text=s):
                self.assertEqual(row[0], s)
                self.assertEqual(row[1], s + " " * (12 - units(s)))
                self.assertEqual(row[2], s)
                self.assertEqual(row[3], in_code_page(s))
                self.assertEqual(row[4], s)
                # len and datalength count UTF-16 units (datalength twice).
                self.assertEqual(row[5:], (2 * units(s), 24, len(in_code_page(s)), units(s)))
        self.assertEqual(rows[-1][:5], (None,) * 5)

    def test_parameters_keep_every_character(self):
        cur = self.cursor()
        for s in TEXTS:
            with self.subTest(text=s):
                cur.execute("select %s, datalength(%s), count(*) from u where n = %s", (s, s, s))
                self.assertEqual(cur.fetchall(), [(s, 2 * units(s), 1)])

    def test_functions_and_concatenation_stay_unicode(self):
        cur = self.cursor()
        cur.execute("select n + N'!', upper(n), substring(n, 2, 3), reverse(n), "
                    "charindex(N'и', n) from u where id = 0")
        self.assertEqual(cur.fetchall(), [("Привет!", "ПРИВЕТ", "рив", "тевирП", 3)])

    def test_conversions_between_binary_nvarchar_and_varchar(self):
        cases = [
            ("convert(varbinary(20), N'Aé')", b"A\x00\xe9\x00"),
            ("convert(nvarchar(10), 0x41002d4e)", "A中"),
            ("convert(varbinary(4), 'é€')", b"\xe9\x80"),
            ("convert(varchar(4), 0xe980)", "é€"),
            ("convert(varchar(10), N'Привет')", "??????"),
            ("convert(nvarchar(10), 'Привет')", "??????"),  # a plain literal is CP1252 already
            ("datalength(N'😀')", 4),
        ]
        cur = self.cursor()
        for expr, want in cases:
            with self.subTest(expr=expr):
                cur.execute("select " + expr)
                self.assertEqual(cur.fetchall(), [(want,)])

    def test_every_code_page_byte_round_trips(self):
        cur = self.cursor()
        cur.execute("create table cp_bytes (b int, v varchar(1), n nvarchar(1))")
        for b in range(256):
            cur.execute("insert cp_bytes values (%d, convert(varchar(1), 0x%02x), %%s)" % (b, b),
                        (code_page_char(b),))
        cur.execute("select b, convert(varbinary(1), v), convert(nvarchar(1), v), ascii(v), "
                    "convert(varbinary(1), char(b)), convert(nvarchar(1), char(b)), "
                    "ascii(char(b)), convert(varbinary(1), convert(varchar(1), n)), "
                    "convert(varbinary(2), n) from cp_bytes order by b")
        for row in cur.fetchall():
            b = row[0]
            with self.subTest(byte=hex(b)):
                self.assertEqual(row[1:], (bytes([b]), code_page_char(b), b, bytes([b]),
                                           code_page_char(b), b, bytes([b]),
                                           code_page_char(b).encode("utf-16-le")))
        # varchar reaches the client as the bytes stored: with the server's own code page as
        # its charset, FreeTDS passes them on unconverted.
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server, charset="CP1252")
            proc = run_freetds_tool(conf, "bsqldb", "-q", text=False,
                                    input=b"select v from cp_bytes where b >= 32 order by b\ngo\n")
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertEqual(proc.stdout.split(b"\n")[:-1], [bytes([b]) for b in range(32, 256)])

    def test_max_types_hold_more_than_eight_thousand(self):
        cur = self.cursor()
        cur.execute("create table #m (a varchar(max), b nvarchar(max), c varbinary(max))")
        big = "x" * 9000 + "é"
        cur.execute("insert #m values (%%s, %%s, 0x%s)" % big.encode("latin-1").hex(),
                    (big, big + "中"))
        cur.execute("select a, b, c, datalength(a), datalength(b), datalength(c) from #m")
        self.assertEqual(cur.fetchall(), [(big, big + "中", big.encode("latin-1"), 9001,
                                           2 * 9002, 9001)])

    def test_functions_of_max_values_keep_them_whole(self):
        cur = self.cursor()
        cur.execute("create table #w (a varchar(max), b nvarchar(max), c varbinary(max), t text, "
                    "i image)")
        cur.execute("insert #w values (replicate(convert(varchar(max), 'ab'), 5000), "
                    "replicate(convert(nvarchar(max), N'ab'), 5000), "
                    "convert(varbinary(max), replicate(convert(varchar(max), 'ab'), 5000)), "
                    "replicate(convert(varchar(max), 'ab'), 5000), "
                    "convert(varbinary(max), replicate(convert(varchar(max), 'ab'), 5000)))")
        cases = [
            ("a", 10000), ("b", 20000), ("c", 10000),
            ("substring(c, 1, 9000)", 9000), ("substring(a, 2, 9500)", 9500),
            ("substring(t, 1, 9000)", 9000),
            ("reverse(c)", 10000), ("upper(c)", 10000), ("left(c, 9000)", 9000),
            ("stuff(a, 1, 1, 'x')", 10000), ("stuff(b, 1, 1, N'x')", 20000),
            ("stuff(c, 1, 1, 0x41)", 10000),
            ("replicate(a, 2)", 20000), ("replicate(b, 2)", 40000),
            # Not of a (max) type: as much as varchar or nvarchar holds.
            ("replicate('ab', 5000)", 8000), ("replicate(N'ab', 3000)", 8000),
        ]
        for expr, length in cases:
            with self.subTest(expr=expr):
                cur.execute("select datalength(%s) from #w" % expr)
                self.assertEqual(cur.fetchall(), [(length,)])
        # ... and stored so.
        cur.execute("select substring(c, 1, 8192) as c into #copy from #w")
        cur.execute("select datalength(c) from #copy")
        self.assertEqual(cur.fetchall(), [(8192,)])
        with self.assertRaises(pytds.OperationalError) as caught:
            cur.execute("select datalength(replicate(a, 2000000000)) from #w")
            cur.fetchall()
        self.assertEqual(caught.exception.msg_no, 7119)

    def test_catalog_describes_the_n_types(self):
        cur = self.cursor()
        cur.execute("exec sp_columns u")
        described = {r[3]: (r[4], r[5], r[6], r[7]) for r in cur.fetchall()}
        self.assertEqual(described["n"], (-9, "nvarchar", 20, 40))
        self.assertEqual(described["f"], (-8, "nchar", 12, 24))
        self.assertEqual(described["t"][:2], (-10, "ntext"))

    def test_freetds_tools_read_unicode(self):
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server, charset="UTF-8")
            data = os.path.join(tmp, "u.txt")

            def run(program, *args, stdin=None):
                proc = run_freetds_tool(conf, program, *args, input=stdin)
                self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
                return proc.stdout

            out = run("tsql", stdin="select n, v from u order by id\ngo\n")
            for s in TEXTS:
                with self.subTest(tool="tsql", text=s):
                    self.assertIn(s, out)
                    self.assertIn(in_code_page(s), out)
            run("freebcp", "master.dbo.u", "out", data, "-c", "-t", "|")
            with open(data, encoding="utf-8") as f:
                text = f.read()
            for s in TEXTS:
                with self.subTest(tool="freebcp", text=s):
                    self.assertIn("|%s|" % s, text)
            # ... and a bulk load of that file keeps them too.
            cur = self.cursor()
            cur.execute("select * into u_copy from u where 1 = 0")
            run("freebcp", "master.dbo.u_copy", "in", data, "-c", "-t", "|")
            cur.execute("select count(*) from u, u_copy c where u.id = c.id and u.n = c.n "
                        "and u.t like c.t and u.v = c.v and u.m = c.m")
            self.assertEqual(cur.fetchall(), [(len(TEXTS),)])


if __name__ == "__main__":
    unittest.main()

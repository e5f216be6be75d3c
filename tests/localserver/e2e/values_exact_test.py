"""Exact numbers keep every digit: both ends of each money and decimal range, at each
scale and as NULL, through a literal, a parameter, insert/select, bcp out and in
(freebcp); arithmetic gives SQL Server's result types and raises
8115 only on real overflow."""
import os
import subprocess
import tempfile
import unittest
from decimal import Decimal as D

import pytds

from localserver import SA_PASSWORD, start_for_class, write_freetds_conf

# (type, values): both ends of the range and a value at full precision.
EDGES = [
    ("money", ["-922337203685477.5808", "922337203685477.5807", "-0.0001", "0.0000"]),
    ("smallmoney", ["-214748.3648", "214748.3647", "0.0001"]),
    ("decimal(1,0)", ["-9", "9"]),
    ("decimal(9,2)", ["-9999999.99", "9999999.99"]),
    ("numeric(18,18)", ["-0.999999999999999999", "0.000000000000000001"]),
    ("decimal(19,4)", ["-999999999999999.9999", "999999999999999.9999"]),
    ("numeric(20,4)", ["1234567890123456.7891", "-1234567890123456.7891"]),
    ("decimal(28,10)", ["-999999999999999999.9999999999", "123456789012345678.0123456789"]),
    ("decimal(38,0)", ["-99999999999999999999999999999999999999",
                       "99999999999999999999999999999999999999", "12345678901234567890"]),
    ("numeric(38,38)", ["-0.99999999999999999999999999999999999999",
                        "0.00000000000000000000000000000000000001"]),
    ("decimal(38,6)", ["-99999999999999999999999999999999.999999", "0.000001"]),
]

CASES = [(t, v) for t, values in EDGES for v in values]


class ExactValues(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        cur = cls.conn.cursor()
        cols = ", ".join("c%d %s null" % (i, t) for i, (t, _) in enumerate(EDGES))
        cur.execute("create table edges (id int not null, %s)" % cols)
        cur.execute("create table edges_in (id int not null, %s)" % cols)
        width = max(len(v) for _, v in EDGES)
        for row in range(width + 1):   # the last row is all NULL
            values = ["NULL" if row >= len(v) else v[row] for _, v in EDGES]
            cur.execute("insert edges values (%d, %s)" % (row, ", ".join(values)))

    def cursor(self):
        return self.conn.cursor()

    def test_literal_converted_to_each_type(self):
        cur = self.cursor()
        for t, v in CASES:
            with self.subTest(type=t, value=v):
                cur.execute("select convert(%s, %s)" % (t, v))
                self.assertEqual(cur.fetchall(), [(D(v),)])

    def test_both_ends_of_decimal_38_at_every_scale(self):
        cur = self.cursor()
        for scale in range(39):
            digits = "9" * 38
            top = (digits[:38 - scale] or "0") + ("." + digits[38 - scale:] if scale else "")
            with self.subTest(scale=scale):
                cur.execute("select convert(decimal(38,%d), %s), convert(decimal(38,%d), -%s), "
                            "convert(decimal(38,%d), %%s)" % (scale, top, scale, top, scale),
                            (D(top),))
                self.assertEqual(cur.fetchall(), [(D(top), D("-" + top), D(top))])

    def test_parameter_into_each_type(self):
        cur = self.cursor()
        for t, v in CASES:
            with self.subTest(type=t, value=v):
                cur.execute("select convert(%s, %%s), %%s" % t, (D(v), D(v)))
                self.assertEqual(cur.fetchall(), [(D(v), D(v))])

    def test_insert_select_keeps_every_digit_and_null(self):
        cur = self.cursor()
        cur.execute("select * from edges order by id")
        rows = cur.fetchall()
        for i, (t, values) in enumerate(EDGES):
            with self.subTest(type=t):
                got = [r[i + 1] for r in rows]
                want = [D(v) for v in values] + [None] * (len(rows) - len(values))
                self.assertEqual(got, want)

    def test_compare_order_and_aggregate_in_storage(self):
        cur = self.cursor()
        for i, (t, values) in enumerate(EDGES):
            col = "c%d" % i
            ordered = sorted(D(v) for v in values)
            with self.subTest(type=t):
                cur.execute("select %s from edges where %s is not null order by %s" %
                            (col, col, col))
                self.assertEqual([r[0] for r in cur.fetchall()], ordered)
                cur.execute("select min(%s), max(%s), count(distinct %s) from edges" %
                            (col, col, col))
                self.assertEqual(cur.fetchall(), [(ordered[0], ordered[-1], len(values))])
                # Compared with a literal of another scale and with an integer.
                cur.execute("select count(*) from edges where %s = %s and %s >= 0 - 10" %
                            (col, values[-1], col))
                self.assertEqual(cur.fetchall()[0][0], 1 if D(values[-1]) >= -10 else 0)
                cur.execute("select id from edges where %s in (select %s from edges where id = 1)"
                            % (col, col))
                self.assertEqual(cur.fetchall(), [(1,)])

    def test_arithmetic_types_and_results(self):
        cases = [
            ("convert(numeric(20,4), 1234567890123456.7891)", D("1234567890123456.7891"), 20, 4),
            ("1234567890123456.7891 + 0.0009", D("1234567890123456.7900"), 21, 4),
            ("convert(decimal(10,2), 12345678.91) * 3", D("37037036.73"), 21, 2),
            ("convert(decimal(10,2), 1) / 3", D("0.3333333333333"), 21, 13),
            ("convert(money, 1) / 3", D("0.3333"), None, None),   # pytds gives money none
            ("$922337203685477.5807 - $922337203685477.5807", D("0.0000"), None, None),
            ("convert(decimal(5,2), 999.994)", D("999.99"), 5, 2),
            ("convert(decimal(5,2), -999.995 + 0.001)", D("-999.99"), 5, 2),
            ("convert(decimal(38,0), 12345678901234567890) * 2", D("24691357802469135780"), 38, 0),
            ("-922337203685477.5808", D("-922337203685477.5808"), 19, 4),
            # Products whose own digits exceed 38 but whose result, scaled down, fits.
            ("cast(1.5 as decimal(38,20)) * cast(2 as decimal(38,20))", D("3.000000"), 38, 6),
            ("cast(-1.5 as decimal(38,20)) * cast(2 as decimal(38,20))", D("-3.000000"), 38, 6),
            ("cast(0.1 as decimal(38,37)) * cast(0.1 as decimal(38,37))",
             D("0.01" + "0" * 33), 38, 35),
            ("cast(0.0000005 as decimal(38,20)) * cast(1 as decimal(38,20))", D("0.000001"),
             38, 6),
            ("999999999999999999999999999999999.99 / 10",
             D("99999999999999999999999999999999.999"), 38, 6),
        ]
        cur = self.cursor()
        for expr, value, precision, scale in cases:
            with self.subTest(expr=expr):
                cur.execute("select " + expr)
                self.assertEqual(cur.fetchall(), [(value,)])
                self.assertEqual(cur.description[0][4:6], (precision, scale))

    def test_sum_and_avg_are_exact(self):
        cur = self.cursor()
        cur.execute("create table #s (m money, d decimal(34,2))")
        for _ in range(10):
            cur.execute("insert #s values ($0.1, 99999999999999999999999999999999.99)")
        cur.execute("select sum(m), avg(m), sum(d), avg(d) from #s")
        self.assertEqual(cur.fetchall(), [(D("1.0000"), D("0.1000"),
                                           D("999999999999999999999999999999999.90"),
                                           D("99999999999999999999999999999999.990000"))])
        self.assertEqual([c[4:6] for c in cur.description][2:], [(38, 2), (38, 6)])

    def test_overflow_only_when_the_value_does_not_fit(self):
        cur = self.cursor()
        for expr in ["convert(money, 922337203685477.5808)",
                     "convert(smallmoney, 214748.36475)",
                     "convert(decimal(5,2), 999.995)",
                     "convert(decimal(38,0), 99999999999999999999999999999999999999) + 1",
                     "$922337203685477.5807 + $0.0001",
                     "cast(1e20 as decimal(38,0)) * cast(1e20 as decimal(38,0))",
                     "cast(1e19 as decimal(38,18)) * cast(1e19 as decimal(38,18))",
                     "9999999999999999999999999999999999.99 / 10"]:
            with self.subTest(expr=expr):
                with self.assertRaises(pytds.OperationalError) as caught:
                    cur.execute("select " + expr)
                    cur.fetchall()
                self.assertEqual(caught.exception.msg_no, 8115)

    def test_parameter_beyond_its_precision_is_refused(self):
        cur = self.cursor()
        with self.assertRaises(pytds.Error):
            cur.execute("select %s", (D("1" + "0" * 38),))
        cur.execute("select 1")   # the connection is still in step
        self.assertEqual(cur.fetchall(), [(1,)])

    def test_bcp_out_and_in(self):
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server)
            env = dict(os.environ, FREETDSCONF=conf)
            login = ["-S", "quillon", "-U", "sa", "-P", SA_PASSWORD]
            data = os.path.join(tmp, "edges.txt")

            def run(program, *args):
                proc = subprocess.run([os.environ.get(program.upper(), program), *args],
                                      capture_output=True, text=True, env=env, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
                return proc.stdout

            run("freebcp", "master.dbo.edges", "out", data, "-c", "-t", "|", *login)
            with open(data) as f:
                text = f.read()
            for t, v in CASES:
                with self.subTest(type=t, value=v):
                    self.assertIn(v, text)
            run("freebcp", "master.dbo.edges_in", "in", data, "-c", "-t", "|", *login)
            cur = self.cursor()
            cur.execute("select count(*) from edges e, edges_in i where e.id = i.id and " +
                        " and ".join("(e.c{0} = i.c{0} or e.c{0} is null and i.c{0} is null)"
                                     .format(k) for k in range(len(EDGES))))
            self.assertEqual(cur.fetchall(), [(max(len(v) for _, v in EDGES) + 1,)])


if __name__ == "__main__":
    unittest.main()

"""date, time(n), datetime2(n) and datetimeoffset(n) through independent clients: pytds
(TDS 7.4) reads and sends them as their own wire types; FreeTDS's tsql reads them at 7.4
and, at 7.1, gets their text as nvarchar, as SQL Server sends it to such clients; freebcp
loads them from character files at both versions."""
import datetime
import os
import subprocess
import tempfile
import unittest

import pytds

from localserver import SA_PASSWORD, start_for_class

ROWS = [
    # id, date, time(3), datetime2(2), datetimeoffset(0) as text
    (1, "2024-02-29", "13:45:30.125", "2024-02-29 13:45:30.13", "2024-02-29 13:45:30 +05:30"),
    (2, "0001-01-01", "00:00:00.000", "0001-01-01 00:00:00.00", "0001-01-01 00:00:00 -14:00"),
    (3, "9999-12-31", "23:59:59.999", "9999-12-31 23:59:59.99", "9999-12-31 23:59:59 +14:00"),
]


class TemporalValues(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        cur = cls.conn.cursor()
        cur.execute("create table tv (id int not null, d date null, t time(3) null, "
                    "a datetime2(2) null, o datetimeoffset(0) null)")
        for r in ROWS:
            cur.execute("insert tv values (%d, '%s', '%s', '%s', '%s')" % r)
        cur.execute("insert tv (id) values (4)")

    def tool(self, program, *args, tdsver="7.4", stdin=None):
        env = dict(os.environ, TDSVER=tdsver)
        proc = subprocess.run([os.environ.get(program.upper(), program), *args], input=stdin,
                              capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return proc.stdout

    def login(self, host_flag):
        host = ["-H", self.server.host, "-p", str(self.server.port)] if host_flag else \
            ["-S", "%s:%d" % (self.server.host, self.server.port)]
        return host + ["-U", "sa", "-P", SA_PASSWORD]

    def test_pytds_reads_each_type(self):
        cur = self.conn.cursor()
        cur.execute("select d, t, a, o from tv where id = 1")
        d, t, a, o = cur.fetchone()
        self.assertEqual(d, datetime.date(2024, 2, 29))
        self.assertEqual(t, datetime.time(13, 45, 30, 125000))
        self.assertEqual(a, datetime.datetime(2024, 2, 29, 13, 45, 30, 130000))
        self.assertEqual(o.replace(tzinfo=None), datetime.datetime(2024, 2, 29, 13, 45, 30))
        self.assertEqual(o.utcoffset(), datetime.timedelta(hours=5, minutes=30))
        cur.execute("select d, o from tv where id = 2")
        d, o = cur.fetchone()
        self.assertEqual(d, datetime.date(1, 1, 1))
        self.assertEqual(o.utcoffset(), datetime.timedelta(hours=-14))
        cur.execute("select d, t, a, o from tv where id = 4")
        self.assertEqual(cur.fetchone(), (None, None, None, None))

    def test_pytds_parameters_keep_their_types(self):
        cur = self.conn.cursor()
        tz = pytds.tz.FixedOffsetTimezone(-90)
        values = (datetime.date(1, 1, 1), datetime.time(23, 59, 59, 999999),
                  datetime.datetime(9999, 12, 31, 23, 59, 59, 999999),
                  datetime.datetime(2024, 1, 2, 3, 4, 5, 678901, tzinfo=tz))
        cur.execute("select %s, %s, %s, %s", values)
        self.assertEqual(cur.fetchone(), values)
        cur.execute("select count(*) from tv where d = %s and o = %s",
                    (datetime.date(2024, 2, 29),
                     datetime.datetime(2024, 2, 29, 8, 15, 30, tzinfo=pytds.tz.utc)))
        self.assertEqual(cur.fetchone(), (1,))
        # A value rounds to the column's scale when stored.
        cur.execute("create table tp (t time(1), a datetime2(0))")
        cur.execute("insert tp values (%s, %s)",
                    (datetime.time(1, 2, 3, 960000), datetime.datetime(2024, 1, 2, 3, 4, 5, 500000)))
        cur.execute("select t, a from tp")
        self.assertEqual(cur.fetchone(),
                         (datetime.time(1, 2, 4), datetime.datetime(2024, 1, 2, 3, 4, 6)))

    def test_pytds_sql_variant_keeps_the_date_types(self):
        cur = self.conn.cursor()
        tz = pytds.tz.FixedOffsetTimezone(330)
        values = (datetime.date(2024, 2, 29), datetime.time(13, 45, 30, 125000),
                  datetime.datetime(2024, 2, 29, 13, 45, 30, 123456),
                  datetime.datetime(2024, 2, 29, 13, 45, 30, 5, tzinfo=tz))
        cur.execute("create table tvar (id int, v sql_variant)")
        for i, v in enumerate(values):
            cur.execute("insert tvar values (%s, %s)", (i, v))
        cur.execute("insert tvar select 9, a from tv where id = 1")
        cur.execute("select v, convert(varchar(20), sql_variant_property(v, 'BaseType')),"
                    " sql_variant_property(v, 'Scale') from tvar order by id")
        rows = cur.fetchall()
        self.assertEqual([r[0] for r in rows[:4]], list(values))
        self.assertEqual(rows[3][0].utcoffset(), datetime.timedelta(hours=5, minutes=30))
        self.assertEqual(rows[4][0], datetime.datetime(2024, 2, 29, 13, 45, 30, 130000))
        # pytds declares its parameters with six digits, a column keeps its own scale.
        self.assertEqual([(r[1], r[2]) for r in rows],
                         [("date", 0), ("time", 6), ("datetime2", 6), ("datetimeoffset", 6),
                          ("datetime2", 2)])

    def test_tsql_gets_text_before_seven_three(self):
        out = self.tool("tsql", *self.login(True), tdsver="7.1",
                        stdin="select d, t, a, o from tv where id < 4 order by id\ngo\n")
        for r in ROWS:
            with self.subTest(id=r[0]):
                self.assertIn("\t".join(r[1:]), out)
        out = self.tool("tsql", *self.login(True), tdsver="7.1",
                        stdin="select cast('13:45' as time), cast(null as date)\ngo\n")
        self.assertIn("13:45:00.0000000\tNULL", out)

    def test_tsql_reads_the_wire_types(self):
        out = self.tool("tsql", *self.login(True), tdsver="7.4",
                        stdin="select d, a from tv where id = 1\ngo\n")
        # FreeTDS formats them itself, as it does datetime.
        self.assertIn("Feb 29 2024", out)
        self.assertNotIn("2024-02-29 13:45:30.13", out)

    def test_freebcp_loads_character_files(self):
        # At 7.1 the server reads the text; at 7.4 freebcp converts it and sends the wire
        # types, and FreeTDS reads no offset in text (that column goes without one there)
        # and year 0001 as 2001 (that row is left out of the count).
        cur = self.conn.cursor()
        for tdsver in ("7.1", "7.4"):
            with self.subTest(tdsver=tdsver), tempfile.TemporaryDirectory() as tmp:
                table = "tv_copy_" + tdsver.replace(".", "")
                cur.execute("select * into %s from tv where 1 = 0" % table)
                data = os.path.join(tmp, "tv.txt")
                with open(data, "w") as f:
                    for r in ROWS:
                        o = r[4] if tdsver == "7.1" else r[4][:19]
                        f.write("%d|%s|%s|%s|%s\n" % (r[:4] + (o,)))
                self.tool("freebcp", "master.dbo." + table, "in", data, "-c", "-t", "|",
                          *self.login(False), tdsver=tdsver)
                same_o = ("tv.o = c.o and datepart(tz, tv.o) = datepart(tz, c.o)"
                          if tdsver == "7.1" else
                          "cast(tv.o as datetime2) = cast(c.o as datetime2)")
                cur.execute("select count(*) from tv, %s c where tv.id = c.id and tv.d = c.d "
                            "and tv.t = c.t and tv.a = c.a and %s" % (table, same_o))
                self.assertEqual(cur.fetchone(), (len(ROWS) - (tdsver == "7.4"),))

    @unittest.skipUnless(os.path.exists(os.environ.get("QUILLON_CLI", "")),
                         "quillon-cli not built")
    def test_quillon_cli_bcp_round_trips(self):
        # Out and in again at TDS 7.4. Native files keep every value. Character files hold
        # DB-Library's own text of the wire values, which keeps dates and times to the
        # millisecond but writes a two-digit fraction as milliseconds, drops the offset and
        # gives year 1 one digit (read back as 2001): those are left out there.
        cur = self.conn.cursor()
        env = dict(os.environ, TDSVER="7.4", QUILLON_PASSWORD=SA_PASSWORD)
        server = "%s:%d" % (self.server.host, self.server.port)
        for mode, same, expected in (
                ("-n", "tv.d = c.d and tv.t = c.t and tv.a = c.a and tv.o = c.o "
                       "and datepart(tz, tv.o) = datepart(tz, c.o)", len(ROWS)),
                ("-c", "tv.d = c.d and tv.t = c.t and tv.id <> 2", len(ROWS) - 1)):
            with self.subTest(mode=mode), tempfile.TemporaryDirectory() as tmp:
                table = "tv_cli" + mode[1]
                cur.execute("select * into %s from tv where 1 = 0" % table)
                data = os.path.join(tmp, "tv.dat")
                for args in (("master..tv", "out"), ("master.." + table, "in")):
                    proc = subprocess.run([os.environ["QUILLON_CLI"], "bcp", *args, data,
                                           "-S", server, "-U", "sa", mode],
                                          capture_output=True, text=True, env=env, timeout=60)
                    self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
                cur.execute("select count(*) from tv, %s c where tv.id = c.id and %s"
                            % (table, same))
                self.assertEqual(cur.fetchone(), (expected,))
                cur.execute("select count(*) from %s where id = 4 and d is null and o is null"
                            % table)
                self.assertEqual(cur.fetchone(), (1,))

if __name__ == "__main__":
    unittest.main()

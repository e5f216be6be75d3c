"""SET options through pytds (whose login asks for the ODBC defaults) and FreeTDS's
tools (which do not): what the server implements takes effect and shows in @@options,
what it does not is refused; an unknown @@name is an error, not NULL."""
import os
import tempfile
import unittest

import pytds

from localserver import LocalServer, run_freetds_tool, write_freetds_conf

# @@options bits
ANSI_WARNINGS, ANSI_PADDING, ANSI_NULLS, QUOTED_IDENTIFIER, NOCOUNT = 8, 16, 32, 256, 512
ANSI_NULL_DFLT_ON, CONCAT_NULL_YIELDS_NULL = 1024, 4096


class SessionOptions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = LocalServer()
        cls.addClassCleanup(cls.server.close)

    def test_odbc_login_starts_with_the_ansi_defaults(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("select @@options")
            self.assertEqual(cur.fetchall(), [(ANSI_WARNINGS | ANSI_PADDING | ANSI_NULLS |
                                               QUOTED_IDENTIFIER | ANSI_NULL_DFLT_ON |
                                               CONCAT_NULL_YIELDS_NULL,)])
            cur.execute("create table #n (a int)")   # nullable by ANSI_NULL_DFLT_ON
            cur.execute("insert #n values (null)")
            cur.execute("select count(*) from #n where a = null")
            self.assertEqual(cur.fetchall(), [(0,)])   # ANSI_NULLS
            cur.execute("set ansi_nulls off set nocount on")
            cur.execute("select count(*) from #n where a = null")
            self.assertEqual(cur.fetchall(), [(1,)])
            cur.execute("select @@options & %d" % (ANSI_NULLS | NOCOUNT))
            self.assertEqual(cur.fetchall(), [(NOCOUNT,)])

    def test_unsupported_settings_are_refused_and_the_session_goes_on(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            for sql in ["set numeric_roundabort on", "set xact_abort on", "set language deutsch",
                        "set dateformat ymd", "set deadlock_priority low"]:
                with self.subTest(sql=sql):
                    with self.assertRaises(pytds.OperationalError) as caught:
                        cur.execute(sql)
                    self.assertIn(caught.exception.msg_no, (40001, 40003))
            cur.execute("set language us_english set datefirst 1 set textsize 3 "
                        "select @@language, @@datefirst, datepart(dw, '20240107'), "
                        "@@textsize")
            self.assertEqual(cur.fetchall(), [("us_english", 1, 7, 3)])

    def test_the_settings_tedious_sends_after_login_are_all_accepted(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("set textsize 2147483647 set quoted_identifier on set arithabort off "
                        "set numeric_roundabort off set ansi_warnings on set ansi_padding on "
                        "set ansi_nulls on set concat_null_yields_null on "
                        "set cursor_close_on_commit off set implicit_transactions off "
                        "set language us_english set dateformat mdy set datefirst 7 "
                        "set transaction isolation level read committed select @@textsize")
            self.assertEqual(cur.fetchall(), [(2147483647,)])

    def test_textsize_bounds_and_describes_text(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("create table #t (t text)")
            cur.execute("insert #t values (replicate(convert(varchar(max), 'x'), 5000))")
            for setting, size in [("-1", 2147483647), ("0", 4096), ("100", 100),
                                  ("2147483647", 2147483647)]:
                with self.subTest(setting=setting):
                    cur.execute("set textsize %s select @@textsize, datalength(t) from #t"
                                % setting)
                    self.assertEqual(cur.fetchall(), [(size, 5000)])
                    cur.execute("select t from #t")
                    self.assertEqual(len(cur.fetchall()[0][0]), min(size, 5000))
            cur.execute("set textsize 100 select convert(text, 'abc'), convert(ntext, N'x'), "
                        "convert(image, 0x01), t from #t")
            # An expression's size is @@TEXTSIZE; a table column's, the type's own.
            self.assertEqual([d[3] for d in cur.description], [100, 100, 100, 2147483647])
            cur.fetchall()

    def test_odbc_login_reads_text_in_full(self):
        # TDS 7.3 and later: no limit; 7.2 and before: the largest size.
        for version, textsize in [(pytds.tds_base.TDS74, -1), (pytds.tds_base.TDS72, 2147483647)]:
            with self.subTest(version=hex(version)), \
                    self.server.connect(tds_version=version) as conn, conn.cursor() as cur:
                cur.execute("create table #b (t text, i image)")
                cur.execute("insert #b values (replicate(convert(varchar(max), 'y'), 10000), "
                            "convert(varbinary(max), replicate(convert(varchar(max), 'z'), "
                            "10000)))")
                cur.execute("select @@textsize, t, i from #b")
                size, text, image = cur.fetchone()
                self.assertEqual((size, len(text), len(image)), (textsize, 10000, 10000))
                cur.execute("set textsize 0 select @@textsize")
                self.assertEqual(cur.fetchall(), [(4096,)])

    def test_unknown_global_variable_is_an_error(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            with self.assertRaises(pytds.Error) as caught:
                cur.execute("select @@no_such_name")
            self.assertEqual(caught.exception.msg_no, 137)
            cur.execute("select @@servicename, @@connections * 0")
            self.assertEqual(cur.fetchall(), [("MSSQLSERVER", 0)])

    def test_freetds_sessions_keep_the_old_defaults(self):
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server)
            script = os.path.join(tmp, "in.sql")
            with open(script, "w") as f:
                f.write("select @@options\n"
                        "select @@textsize * 10\n"
                        "create table #f (a int, c char(4) null)\n"
                        "insert #f values (1, 'ab')\n"
                        "select c + '|' from #f\n"
                        "set ansi_null_dflt_on on\n"
                        "create table #g (a int)\n"
                        "insert #g values (null)\n"
                        "select count(*) from #g\n"
                        "insert #f (c) values ('x')\n")
            proc = run_freetds_tool(conf, "bsqldb", "-i", script)
            lines = [l.strip() for l in proc.stdout.splitlines() if l.strip()]
            self.assertIn(str(CONCAT_NULL_YIELDS_NULL), lines)
            self.assertIn("40960", lines)    # DB-Library's login keeps TEXTSIZE 4096
            self.assertIn("ab|", lines)      # a nullable char without ANSI_PADDING is varchar
            self.assertIn("1", lines)        # #g took the NULL
            self.assertIn("515", proc.stderr)  # #f.a was made NOT NULL
            tsql = run_freetds_tool(conf, "tsql", input="select @@no_such_name\ngo\n")
            self.assertIn("Must declare the variable '@@no_such_name'",
                          tsql.stdout + tsql.stderr)


if __name__ == "__main__":
    unittest.main()

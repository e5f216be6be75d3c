"""quillon-server's protocol side driven by independent clients: FreeTDS's tsql and
bsqldb and python3-tds (pytds), plus raw sockets for what no client would send."""
import os
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import datetime
import decimal

import pytds

from localserver import LocalServer, SA_PASSWORD

TSQL = os.environ.get("TSQL", "tsql")
BSQLDB = os.environ.get("BSQLDB", "bsqldb")


def tsql(server, script, password=SA_PASSWORD):
    return subprocess.run([TSQL, "-H", server.host, "-p", str(server.port), "-U", "sa", "-P", password],
                          input=script, capture_output=True, text=True, timeout=60)


def raw_packet(ptype, payload, status=1):
    return struct.pack(">BBHHBB", ptype, status, len(payload) + 8, 0, 1, 0) + payload


class LoginTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = LocalServer()
        cls.addClassCleanup(cls.server.close)

    def test_tsql_logs_in_and_selects(self):
        out = tsql(self.server, "select 1 + 1\ngo\nselect db_name()\ngo\n")
        self.assertIn("\n2\n", out.stdout)
        self.assertIn("master", out.stdout)

    def test_pytds_logs_in_and_selects(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("select 1 + 1")
            self.assertEqual(cur.fetchall(), [(2,)])

    def test_bad_password_is_18456(self):
        with self.assertRaises(pytds.OperationalError) as caught:
            self.server.connect(password="wrong")
        self.assertEqual(caught.exception.msg_no, 18456)
        self.assertIn("Login failed for user 'sa'.", str(caught.exception))
        out = tsql(self.server, "select 1\ngo\n", password="wrong")
        self.assertIn("18456", out.stdout + out.stderr)

    def test_login_database_is_the_current_one(self):
        with self.server.connect(database="master") as conn, conn.cursor() as cur:
            cur.execute("select db_name()")
            self.assertEqual(cur.fetchall(), [("master",)])


class TransactionTest(unittest.TestCase):
    def test_rollback_and_commit_requests(self):
        with LocalServer() as server:
            with server.connect() as setup, setup.cursor() as cur:
                cur.execute("create table tx_probe (a int)")
            with server.connect(autocommit=False) as conn:
                with conn.cursor() as cur:
                    cur.execute("insert tx_probe values (1)")
                conn.rollback()
                with conn.cursor() as cur:
                    cur.execute("insert tx_probe values (2)")
                conn.commit()
            with server.connect() as check, check.cursor() as cur:
                cur.execute("select a from tx_probe")
                self.assertEqual(cur.fetchall(), [(2,)])


# Every type the client relies on, a value and its NULL, through CREATE/INSERT/SELECT.
TYPES = [
    ("tinyint", "255", 255),
    ("smallint", "-32768", -32768),
    ("int", "-2147483648", -2147483648),
    ("bit", "1", True),
    ("real", "1.5", 1.5),
    ("float", "-2.25", -2.25),
    ("money", "-1234567.8901", decimal.Decimal("-1234567.8901")),
    ("smallmoney", "12.3456", decimal.Decimal("12.3456")),
    ("datetime", "'2024-01-02 03:04:05.333'", datetime.datetime(2024, 1, 2, 3, 4, 5, 333000)),
    ("smalldatetime", "'2024-01-02 03:04'", datetime.datetime(2024, 1, 2, 3, 4)),
    ("decimal(10,2)", "12345678.90", decimal.Decimal("12345678.90")),
    ("numeric(5,0)", "-42", decimal.Decimal("-42")),
    ("char(5)", "'ab'", "ab   "),
    ("varchar(10)", "'caf\u00e9'", "caf\u00e9"),
    ("text", "'long text'", "long text"),
    ("binary(2)", "0x0102", b"\x01\x02"),
    ("varbinary(4)", "0x00ff", b"\x00\xff"),
    ("image", "0xdeadbeef", b"\xde\xad\xbe\xef"),
]


class TypesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = LocalServer()
        cls.addClassCleanup(cls.server.close)
        columns = ", ".join("c%d %s null" % (i, t) for i, (t, _, _) in enumerate(TYPES))
        values = ", ".join(v for _, v, _ in TYPES)
        with cls.server.connect() as conn, conn.cursor() as cur:
            cur.execute("create table all_types (id int not null, %s)" % columns)
            cur.execute("insert all_types values (1, %s)" % values)
            cur.execute("insert all_types (id) values (2)")

    def test_values_and_nulls_round_trip_through_pytds(self):
        with self.server.connect() as conn, conn.cursor() as cur:
            cur.execute("select * from all_types order by id")
            rows = cur.fetchall()
        self.assertEqual(len(rows), 2)
        for i, (sqltype, _, expected) in enumerate(TYPES):
            with self.subTest(type=sqltype):
                got = rows[0][i + 1]
                if isinstance(expected, float):
                    self.assertAlmostEqual(got, expected)
                else:
                    self.assertEqual(got, expected)
                self.assertIsNone(rows[1][i + 1])

    def test_values_and_nulls_through_bsqldb(self):
        with tempfile.NamedTemporaryFile("w", suffix=".sql") as script:
            script.write("select * from all_types order by id\ngo\n")
            script.flush()
            out = subprocess.run([BSQLDB, "-S", "%s:%d" % (self.server.host, self.server.port), "-U", "sa",
                                  "-P", SA_PASSWORD, "-i", script.name, "-t", "|"],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = [l for l in out.stdout.splitlines() if l.startswith("1|") or l.startswith("2|")]
        self.assertEqual(len(lines), 2, out.stdout)
        first = lines[0].split("|")
        self.assertEqual(first[1], "255")
        self.assertIn("caf\u00e9", lines[0])
        self.assertEqual(lines[1].split("|")[1:], ["NULL"] * len(TYPES))

    def round_trip_parameters(self, params, **connect_args):
        # pytds sends these as an RPC to sp_executesql with typed parameters.
        with self.server.connect(**connect_args) as conn, conn.cursor() as cur:
            for p in params:
                with self.subTest(param=repr(p)[:20]):
                    cur.execute("select %s", (p,))
                    self.assertEqual(cur.fetchall(), [(p,)])

    def test_parameters_round_trip(self):
        self.round_trip_parameters([1, -(2 ** 40), 2.5, None, True, decimal.Decimal("-123.45")])

    def test_string_binary_and_datetime_parameters(self):
        # pytds declares these as nvarchar(max), varbinary(max) and datetime2.
        self.round_trip_parameters(["caf\u00e9 \u20ac", "x" * 5000,
                                    datetime.datetime(2024, 1, 2, 3, 4, 5)])
        # By default pytds declares bytes as nvarchar; this asks for varbinary.
        self.round_trip_parameters([b"\x00\x01"], bytes_to_unicode=False)


class AttentionTest(unittest.TestCase):
    def test_cancel_ends_waitfor_and_connection_runs_next_batch(self):
        with LocalServer() as server:
            # A read timeout makes pytds send ATTENTION from its own thread and
            # read the acknowledgement on the next request: no race between threads.
            with server.connect(timeout=0.5) as conn, conn.cursor() as cur:
                start = time.monotonic()
                with self.assertRaises(pytds.TimeoutError):
                    cur.execute("waitfor delay '00:00:10'")
                cur.execute("select 42")
                self.assertEqual(cur.fetchall(), [(42,)])
                # Well under the 10 s of the wait, with room for a slow machine.
                self.assertLess(time.monotonic() - start, 8)


class ConcurrencyTest(unittest.TestCase):
    def test_twenty_clients_each_get_their_own_results(self):
        with LocalServer() as server:
            results = {}
            errors = []

            def client(n):
                try:
                    with server.connect() as conn, conn.cursor() as cur:
                        cur.execute("create table #mine (n int)")
                        for k in range(50):
                            cur.execute("insert #mine values (%d)" % (n * 1000 + k))
                        cur.execute("select sum(n), count(*) from #mine")
                        results[n] = cur.fetchall()
                except Exception as e:  # reported below, per client
                    errors.append((n, e))

            threads = [threading.Thread(target=client, args=(n,)) for n in range(20)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(120)
            self.assertEqual(errors, [])
            for n in range(20):
                self.assertEqual(results[n], [(n * 1000 * 50 + sum(range(50)), 50)])


class RobustnessTest(unittest.TestCase):
    def test_truncated_packet_closes_only_that_connection(self):
        with LocalServer() as server:
            with server.connect() as good, good.cursor() as cur:
                bad = socket.create_connection((server.host, server.port), timeout=10)
                packet = raw_packet(0x12, b"\x00\x00\x06\x00\x06\xff" + bytes(6))
                bad.sendall(packet[:-3])  # a header promising bytes that never come
                bad.shutdown(socket.SHUT_WR)
                self.assertEqual(bad.recv(100), b"")  # the server closed it
                bad.close()
                cur.execute("select 7")
                self.assertEqual(cur.fetchall(), [(7,)])
            with server.connect() as again, again.cursor() as cur:
                cur.execute("select 8")
                self.assertEqual(cur.fetchall(), [(8,)])

    def test_garbage_closes_only_that_connection(self):
        with LocalServer() as server:
            for garbage in [b"\x01\x01\x00\x04\x00\x00\x01\x00", b"GET / HTTP/1.0\r\n\r\n", bytes(range(256))]:
                with self.subTest(garbage=garbage[:8]):
                    s = socket.create_connection((server.host, server.port), timeout=10)
                    s.sendall(garbage)
                    try:
                        while s.recv(4096):
                            pass
                    except ConnectionResetError:
                        pass
                    s.close()
            with server.connect() as conn, conn.cursor() as cur:
                cur.execute("select 1")
                self.assertEqual(cur.fetchall(), [(1,)])


class CommandLineTest(unittest.TestCase):
    def start(self, *args, env=None):
        return subprocess.Popen([os.environ["QUILLON_SERVER"], "--port", "0"] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=env if env is not None else {k: v for k, v in os.environ.items()
                                                                 if k != "QUILLON_SA_PASSWORD"})

    def test_refuses_to_start_without_a_password(self):
        proc = self.start("--memory")
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 2)
        self.assertEqual(out, "")
        self.assertIn("password", err)

    def test_password_file_and_clean_shutdown(self):
        with tempfile.NamedTemporaryFile("w") as pw:
            pw.write("File-Password-9\n")
            pw.flush()
            proc = self.start("--memory", "--sa-password-file", pw.name)
            line = proc.stdout.readline()
            self.assertRegex(line, r"^listening on 127\.0\.0\.1:\d+\n$")
            port = int(line.strip().rsplit(":", 1)[1])
            with pytds.connect(server="127.0.0.1", port=port, user="sa", password="File-Password-9",
                               autocommit=True) as conn, conn.cursor() as cur:
                cur.execute("select 1")
                self.assertEqual(cur.fetchall(), [(1,)])
                proc.send_signal(signal.SIGTERM)
                self.assertEqual(proc.wait(30), 0)
            proc.stdout.close()
            proc.stderr.close()

    def test_log_holds_each_batch_without_passwords(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "batches.log")
            with LocalServer("--memory", "--log", log) as server:
                with server.connect() as conn, conn.cursor() as cur:
                    cur.execute("select 1\n  -- exactly as sent\n")
                    cur.execute("sp_addlogin 'ann', 'Hidden-Secret-7'")
            with open(log, encoding="utf-8") as f:
                text = f.read()
        self.assertRegex(text, r"-- connection \d+, \d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        self.assertIn("select 1\n  -- exactly as sent\n", text)
        self.assertIn("sp_addlogin 'ann'", text)
        self.assertNotIn("Hidden-Secret-7", text)
        self.assertNotIn(SA_PASSWORD, text)

    def test_log_masks_a_password_however_the_batch_spells_it(self):
        # What reached sp_addlogin or sp_password, wherever the batch spells it out.
        batches = [
            'exec "sp_addlogin" \'u01\', \'Pw-Quoted-01\'',
            "declare @p varchar(30) select @p = upper('pw-upper-02') exec sp_addlogin 'u02', @p",
            "declare @p varchar(30) select @p = convert(varchar(30), 'Pw-Convert-03')\n"
            "exec sp_addlogin 'u03', @p",
            "declare @a varchar(30), @b varchar(30) select @a = 'Pw-Second-04' select @b = @a\n"
            "exec sp_addlogin 'u04', @b",
            "declare @s varchar(200) select @s = 'exec sp_add' + 'login ''u05'', ''Pw-Dyn-05'''\n"
            "exec (@s)",
            "declare @n varchar(30) select @n = 'sp_addlogin' exec @n 'u06', 'Pw-Procname-06'",
            "exec sp_executesql N'exec sp_addlogin @l, @p', N'@l varchar(30), @p varchar(30)',"
            " 'u07', 'Pw-Positional-07'",
            "exec sp_executesql N'exec sp_addlogin @l, @p', N'@l varchar(30), @p varchar(30)',"
            " @l = 'u08', @p = 'Pw-Named-08'",
            "exec make_login 'u09', 'Pw-Wrapper-09'",
            "declare @w varchar(30) select @w = 'Pw-' + 'Split-' + '10'\n"
            "exec sp_password null, @w, 'u09'",
            "declare @w varchar(30) select @w = reverse('11-desreveR-wP')\n"
            "exec sp_password @new = @w, @old = null, @loginame = 'u01'",
        ]
        secrets = ["Pw-Quoted-01", "pw-upper-02", "Pw-Convert-03", "Pw-Second-04", "Pw-Dyn-05",
                   "Pw-Procname-06", "Pw-Positional-07", "Pw-Named-08", "Pw-Wrapper-09",
                   "Split-", "Pw-Split-10"]
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "batches.log")
            with LocalServer("--memory", "--log", log) as server:
                with server.connect(autocommit=True) as conn, conn.cursor() as cur:
                    cur.execute("create proc make_login @l varchar(30), @p varchar(30) as\n"
                                "exec sp_addlogin @l, @p")
                    for b in batches:
                        cur.execute(b)
                # Each spelling reached the procedure: the logins take what it was given.
                logins = {"u01": "Pw-Reversed-11", "u02": "PW-UPPER-02", "u03": "Pw-Convert-03",
                          "u04": "Pw-Second-04", "u05": "Pw-Dyn-05", "u06": "Pw-Procname-06",
                          "u07": "Pw-Positional-07", "u08": "Pw-Named-08", "u09": "Pw-Split-10"}
                for login, password in logins.items():
                    server.connect(user=login, password=password).close()
            with open(log, encoding="utf-8") as f:
                text = f.read()
        for b in batches:
            self.assertIn(b[:12], text)
        lowered = text.lower()
        for s in secrets:
            self.assertNotIn(s.lower(), lowered)
        # Spelled backwards it is not the password as written: what the log can still hold.
        self.assertIn("11-desreveR-wP", text)

    def test_browser_answers_with_the_tcp_port(self):
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        free_port = probe.getsockname()[1]
        probe.close()
        with LocalServer("--memory", "--browser", str(free_port)) as server:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.settimeout(10)
            s.sendto(b"\x03", ("127.0.0.1", free_port))
            data, _ = s.recvfrom(4096)
            s.close()
        self.assertEqual(data[0], 0x05)
        (length,) = struct.unpack("<H", data[1:3])
        text = data[3:].decode("ascii")
        self.assertEqual(len(text), length)
        self.assertTrue(text.startswith("ServerName;"), text)
        self.assertIn(";InstanceName;MSSQLSERVER;IsClustered;No;Version;", text)
        self.assertTrue(text.endswith(";tcp;%d;;" % server.port), text)

    def test_tsql_lists_the_server(self):
        # tsql -L always asks port 1434: run only where that port is free.
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.bind(("127.0.0.1", 1434))
        except OSError:
            self.skipTest("UDP 127.0.0.1:1434 is in use")
        finally:
            probe.close()
        with LocalServer("--memory", "--browser") as server:
            out = subprocess.run([TSQL, "-L", "-H", "127.0.0.1"], capture_output=True, text=True, timeout=30)
        listing = out.stdout + out.stderr
        self.assertRegex(listing, r"ServerName\s+\S+")
        self.assertRegex(listing, r"tcp\s+%d\b" % server.port)


if __name__ == "__main__":
    unittest.main()

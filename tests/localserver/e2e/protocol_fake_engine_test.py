"""The TDS layer alone, in front of a fake engine with fixed answers, driven by pytds,
tsql and freebcp: every type's encoding is checked by independent clients whatever
state the real engine is in."""
import datetime
import decimal
import os
import subprocess
import tempfile
import unittest

import pytds
from pytds import tds_base

PASSWORD = "Fake-Password-1"
TSQL = os.environ.get("TSQL", "tsql")
FREEBCP = os.environ.get("FREEBCP", "freebcp")

# What the fake engine's "types" batch returns, as pytds must decode it.
EXPECTED = (255, -32768, -2147483648, 9007199254740993, True, 1.5, -2.25,
            decimal.Decimal("1234567.8901"), decimal.Decimal("12.3456"),
            datetime.datetime(2024, 1, 2, 10, 16, 53), datetime.datetime(2024, 1, 2, 0, 55),
            decimal.Decimal("12345678.90"), decimal.Decimal("-42"), "ab   ", "caf\u00e9",
            "long text \u20ac", b"\x01\x02", b"\x00\xff", b"\xde\xad\xbe\xef")


class FakeEngineClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([os.environ["FAKE_TDS_SERVER"], PASSWORD], stdout=subprocess.PIPE, text=True)
        cls.addClassCleanup(cls.stop)
        line = cls.proc.stdout.readline()
        cls.port = int(line.strip().rsplit(":", 1)[1])

    @classmethod
    def stop(cls):
        cls.proc.terminate()
        cls.proc.wait(10)
        cls.proc.stdout.close()

    def connect(self, **kw):
        return pytds.connect(server="127.0.0.1", port=self.port, user="sa", password=PASSWORD,
                             autocommit=True, **kw)

    def test_pytds_reads_every_type_and_its_null(self):
        with self.connect() as conn, conn.cursor() as cur:
            cur.execute("types")
            rows = cur.fetchall()
        self.assertEqual(rows[0], EXPECTED)
        self.assertEqual(rows[1], (None,) * len(EXPECTED))

    def test_tds_versions_pytds_can_ask_for(self):
        for version in (tds_base.TDS71rev1, tds_base.TDS72, tds_base.TDS73A, tds_base.TDS73B, tds_base.TDS74):
            with self.subTest(version=hex(version)):
                with self.connect(tds_version=version) as conn, conn.cursor() as cur:
                    cur.execute("types")
                    self.assertEqual(cur.fetchall()[0], EXPECTED)

    def test_tsql_reads_every_type_and_compute_rows(self):
        out = subprocess.run([TSQL, "-H", "127.0.0.1", "-p", str(self.port), "-U", "sa", "-P", PASSWORD],
                             input="types\ngo\ncompute\ngo\n", capture_output=True, text=True, timeout=60)
        self.assertIn("255\t-32768\t-2147483648\t9007199254740993\t1\t1.5\t-2.25\t1234567.8901", out.stdout)
        self.assertIn("caf\u00e9\tlong text \u20ac\t0102\t00ff\tdeadbeef", out.stdout)
        self.assertIn("NULL\t" * 18 + "NULL", out.stdout)
        self.assertIn("x\n2\n3\n5\n", out.stdout)  # two rows, then their compute sum

    def test_freebcp_loads_rows_in_character_and_native_formats(self):
        with tempfile.TemporaryDirectory() as tmp:
            data = os.path.join(tmp, "in.txt")
            with open(data, "w", encoding="utf-8") as f:
                f.write("1\t2\t3\t4\t1\t1.5\t2.5\t3.25\t4.5\t2024-01-02 03:04:05\t2024-01-02 03:04\t"
                        "12.34\t42\tab\tcaf\u00e9\tlong text\t0102\t00ff\tdeadbeef\n")
                f.write("\t" * 18 + "\n")
            out = subprocess.run([FREEBCP, "types", "in", data, "-S", "127.0.0.1:%d" % self.port, "-U", "sa",
                                  "-P", PASSWORD, "-c"], capture_output=True, text=True, timeout=60)
            self.assertIn("2 rows copied", out.stdout, out.stdout + out.stderr)
        with self.connect() as conn, conn.cursor() as cur:
            cur.execute("bulkrows")
            rows = cur.fetchall()
        self.assertEqual(rows[0][:5], (1, 2, 3, 4, True))
        self.assertEqual(rows[0][13:], ("ab", "caf\u00e9", "long text", b"\x01\x02",
                                        b"\x00\xff", b"\xde\xad\xbe\xef"))
        self.assertEqual(rows[1], (None,) * len(EXPECTED))


if __name__ == "__main__":
    unittest.main()

"""uniqueidentifier, xml, sql_variant and the (max) types through the wire: pytds (TDS 7.4)
reads them as SQL Server sends them, GUID parameters arrive typed as such, FreeTDS's tsql
reads them at 7.4 and at 7.1 (where the (max) types and xml come as text, ntext and image),
and freebcp copies the GUID and (max) columns out and in."""
import datetime
import os
import tempfile
import unittest
import uuid
from decimal import Decimal as D

import pytds

from localserver import run_freetds_tool, start_for_class, write_freetds_conf

GUID = uuid.UUID("6f9619ff-8b86-d011-b42d-00c04fc964ff")


class NewerTypes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        cur = cls.conn.cursor()
        cur.execute("create table nt (id int not null, g uniqueidentifier null, x xml null,"
                    " v sql_variant null, m varchar(max) null, n nvarchar(max) null,"
                    " b varbinary(max) null)")
        cur.execute("insert nt values (1, %s, '<a>caf\u00e9</a>', 42, replicate("
                    "convert(varchar(max), 'm'), 9000), replicate(convert(nvarchar(max),"
                    " N'\u0436'), 5000), convert(varbinary(max), replicate(convert("
                    "varchar(max), 'b'), 10000)))", (GUID,))
        cur.execute("insert nt values (2, null, null, null, null, null, null)")
        cur.execute("insert nt values (3, newid(), '<b/>', convert(decimal(9,2), 3.25), 'x',"
                    " N'y', 0x0102)")
        cur.execute("insert nt values (4, newid(), '<c/>', N'wide', '', N'', 0x)")

    def cursor(self):
        return self.conn.cursor()

    def test_values_and_wire_types_at_7_4(self):
        cur = self.cursor()
        cur.execute("select g, x, v, m, n, b from nt where id in (1, 2) order by id")
        # pytds's type codes: GUID, XML, SSVARIANT, and the PLP forms of the (max) types.
        self.assertEqual([d[1] for d in cur.description][:3], [36, 241, 98])
        rows = cur.fetchall()
        self.assertEqual(rows[0], (GUID, "<a>caf\u00e9</a>", 42, "m" * 9000, "\u0436" * 5000,
                                   b"b" * 10000))
        self.assertEqual(rows[1], (None,) * 6)
        cur.execute("select v from nt where id in (3, 4) order by id")
        self.assertEqual(cur.fetchall(), [(D("3.25"),), ("wide",)])
        cur.execute("select convert(sql_variant, getdate()), convert(sql_variant, 0x0102),"
                    " convert(sql_variant, %s), convert(sql_variant, 2.5e0)", (GUID,))
        (when, binary, guid, real), = cur.fetchall()
        self.assertIsInstance(when, datetime.datetime)
        self.assertEqual((binary, guid, real), (b"\x01\x02", GUID, 2.5))

    def test_guid_parameters_are_typed_as_guids(self):
        cur = self.cursor()
        cur.execute("select convert(varchar(36), %s), sql_variant_property(%s, 'BaseType')",
                    (GUID, GUID))
        self.assertEqual(cur.fetchall(), [("6F9619FF-8B86-D011-B42D-00C04FC964FF",
                                           "uniqueidentifier")])
        cur.execute("select id from nt where g = %s", (GUID,))
        self.assertEqual(cur.fetchall(), [(1,)])
        cur.execute("create procedure echo_guid @g uniqueidentifier, @o uniqueidentifier output"
                    " as select @o = @g")
        out = cur.callproc("echo_guid", (GUID, pytds.output(param_type="uniqueidentifier")))
        self.assertEqual(out[1], GUID)
        with self.assertRaises(pytds.OperationalError) as e:
            cur.execute("select convert(uniqueidentifier, 'not a guid')")
            cur.fetchall()
        self.assertEqual(e.exception.msg_no, 8169)

    def test_large_parameters_of_max_types_keep_every_byte(self):
        cur = self.cursor()
        cur.execute("create table #p (b varbinary(max), n nvarchar(max), x xml)")
        blob = bytes(range(256)) * 400
        text = "\u00e9\u4e2d" * 20000
        cur.execute("insert #p values (%s, %s, %s)", (pytds.Binary(blob), text, "<t>" + text +
                                                      "</t>"))
        cur.execute("select datalength(b), datalength(n), b, n, x from #p")
        self.assertEqual(cur.fetchall(), [(len(blob), 2 * len(text), blob, text,
                                           "<t>" + text + "</t>")])

    def tsql(self, version, sql):
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server)
            proc = run_freetds_tool(conf, "tsql", input=sql + "\ngo\n", TDSVER=version)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertNotIn("Msg ", proc.stdout + proc.stderr)
        # The first line with tabs names the columns.
        return [line.split("\t") for line in proc.stdout.splitlines() if "\t" in line][1:]

    def test_tsql_reads_them_at_7_1_and_7_4(self):
        sql = ("select convert(varchar(36), g), g, x, v, left(m, 3), datalength(m), n, b"
               " from nt where id in (1, 3) order by id")
        for version in ("7.4", "7.1"):
            with self.subTest(tds=version):
                rows = self.tsql(version, sql)
                self.assertEqual(len(rows), 2, [r[:2] for r in rows])
                first = rows[0]
                self.assertEqual(first[0], "6F9619FF-8B86-D011-B42D-00C04FC964FF")
                self.assertEqual(first[1], first[0])
                self.assertEqual(first[2:6], ["<a>caf\u00e9</a>", "42", "mmm", "9000"])
                self.assertEqual(first[6], "\u0436" * 5000)
                self.assertEqual(first[7], "62" * 10000)
                self.assertEqual(rows[1][3], "3.25")
                self.assertEqual(rows[1][7], "0102")

    def test_freebcp_copies_guid_and_max_columns_out_and_in(self):
        cur = self.cursor()
        cur.execute("create table bcp_from (g uniqueidentifier null, m varchar(max) null,"
                    " b varbinary(max) null)")
        cur.execute("insert bcp_from select g, m, b from nt")
        cur.execute("create table bcp_to (g uniqueidentifier null, m varchar(max) null,"
                    " b varbinary(max) null)")
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server)
            data = os.path.join(tmp, "nt.dat")
            for direction, table in (("out", "bcp_from"), ("in", "bcp_to")):
                proc = run_freetds_tool(conf, "freebcp", "master.dbo." + table, direction, data,
                                        "-c", timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        cur.execute("select count(*), count(g), sum(datalength(m)), sum(datalength(b))"
                    " from bcp_to")
        self.assertEqual(cur.fetchall(), [(4, 3, 9001, 10002)])
        cur.execute("select convert(varchar(36), g) from bcp_to where datalength(m) = 9000")
        self.assertEqual(cur.fetchall(), [("6F9619FF-8B86-D011-B42D-00C04FC964FF",)])


if __name__ == "__main__":
    unittest.main()

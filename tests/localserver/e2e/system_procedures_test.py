"""System procedures through python3-tds: result columns, rows, return status and
errors as SQL Server 6.5 gives them, called as a batch and as an RPC."""
import unittest

import pytds

from localserver import start_for_class
from system_catalog_test import results, rows


class SystemProcedures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls, "--memory", "--sample", database="sales")

    def setUp(self):
        self.cur = self.conn.cursor()
        self.cur.execute("use sales")

    def tearDown(self):
        self.cur.close()

    def test_result_columns(self):
        cases = [
            ("exec sp_help", 0, ["Name", "Owner", "Object_type"]),
            ("exec sp_help orders", 1, ["Column_name", "Type", "Length", "Prec", "Scale",
                                        "Nullable", "Default_name", "Rule_name"]),
            ("exec sp_help place_order", 1, ["Parameter_name", "Type", "Length", "Prec",
                                             "Scale", "Param_order"]),
            ("exec sp_helpdb sales", 1, ["device_fragments", "size", "usage"]),
            ("exec sp_helpindex orders", 0, ["index_name", "index_description", "index_keys"]),
            ("exec sp_helptext customer_orders", 0, ["text"]),
            ("exec sp_who", 0, ["spid", "status", "loginame", "hostname", "blk", "dbname",
                                "cmd"]),
            ("exec sp_columns orders", 0, ["TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME",
                                           "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "PRECISION",
                                           "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS",
                                           "SS_DATA_TYPE", "COLID"]),
            ("exec sp_tables", 0, ["TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE",
                                   "REMARKS"]),
            ("exec sp_helpsql", 0, ["helptext"]),
        ]
        for sql, index, columns in cases:
            with self.subTest(sql=sql):
                sets = results(self.cur, sql)
                self.assertGreater(len(sets), index)
                self.assertEqual(sets[index][0], columns)
                self.assertTrue(sets[index][1], "no rows")

    def test_help_on_each_kind_of_object(self):
        cases = [("orders", "user table"), ("customer_orders", "view"),
                 ("region_sales", "stored procedure"), ("tr_orders_audit", "trigger"),
                 ("sysobjects", "system table"), ("sales..products", "user table"),
                 ("dbo.regions", "user table")]
        for name, kind in cases:
            with self.subTest(name=name):
                sets = results(self.cur, "exec sp_help '" + name + "'")
                self.assertEqual(sets[0][1][0][2], kind)

    def test_help_on_table_details(self):
        sets = results(self.cur, "exec sp_help products")
        columns = {r[0]: r for r in sets[1][1]}
        self.assertEqual(columns["list_price"][1:7], ("decimal", 5, "    9", "    2", "no", None))
        self.assertEqual(columns["name"][1:3], ("char", 30))
        self.assertEqual(columns["weight_kg"][5], "yes")
        identity = sets[2]
        self.assertEqual(identity[0], ["Identity", "Seed", "Increment"])
        self.assertEqual(identity[1][0][0], "No identity column defined.")
        sets = results(self.cur, "exec sp_help customers")
        self.assertEqual(sets[2][1][0], ("customer_id", 1, 1))
        sets = results(self.cur, "exec sp_help order_items")
        constraints = {r[2] for s in sets if s[0][0] == "constraint_type" for r in s[1]}
        self.assertIn("order_id, line_no", constraints)
        self.assertIn("product_id REFERENCES sales.dbo.products (product_id)", constraints)
        sets = results(self.cur, "exec sp_help customers")
        index_sets = [s for s in sets if s[0][0] == "index_name"]
        self.assertEqual(len(index_sets), 1)
        self.assertTrue(index_sets[0][1][0][1].startswith("clustered, unique"))

    def test_helpindex_of_three_column_index(self):
        got = rows(self.cur, "exec sp_helpindex orders")
        by_name = {r[0]: r for r in got}
        self.assertEqual(by_name["ix_orders_customer_date_status"][1:],
                         ("nonclustered located on default", "customer_id, order_date, status"))
        got = rows(self.cur, "exec sp_helpindex regions")
        by_name = {r[0]: r for r in got}
        self.assertEqual(by_name["ux_regions_name"][1:],
                         ("nonclustered, unique located on default", "name"))

    def test_columns_and_tables(self):
        got = rows(self.cur, "exec sp_columns type_samples")
        self.assertEqual(len(got), 19)
        by_name = {r[3]: r for r in got}
        self.assertEqual(by_name["c_int"][4:8], (4, "int", 10, 4))
        self.assertEqual(by_name["c_varchar"][4:8], (12, "varchar", 50, 50))
        self.assertEqual(by_name["c_decimal"][4:9], (3, "decimal", 12, 14, 4))
        self.assertEqual(by_name["c_datetime"][4:6], (11, "datetime"))
        self.assertEqual(by_name["c_bit"][10], 0)
        self.assertEqual(by_name["c_image"][4:6], (-4, "image"))
        got = rows(self.cur, "exec sp_columns @table_name = 'orders', @column_name = 'order%'")
        self.assertEqual([r[3] for r in got], ["order_id", "order_date"])
        self.assertEqual(got[0][5], "int identity")
        got = rows(self.cur, "exec sp_tables @table_type = \"'VIEW'\"")
        self.assertEqual([r[2] for r in got], ["customer_orders", "product_prices"])
        got = rows(self.cur, "exec sp_tables 'rep%'")
        self.assertEqual([(r[2], r[3]) for r in got], [("rep's notes", "TABLE")])

    def test_database_prefix_runs_them_in_that_database(self):
        self.cur.execute("use master")
        try:
            for call in ["exec sales..sp_help", "exec [sales].dbo.sp_help",
                         "exec [sales]..sp_columns orders", "exec sales..sp_tables orders"]:
                with self.subTest(call=call):
                    got = [r for _, rs in results(self.cur, call) for r in rs]
                    self.assertTrue(any("orders" in r for r in got), got)
            self.cur.callproc("sales..sp_columns", ("orders",))
            self.assertEqual(self.cur.fetchall()[0][:3], ("sales", "dbo", "orders"))
            while self.cur.nextset():
                pass
            self.assertEqual(rows(self.cur, "select db_name()"), [("master",)])
            with self.assertRaises(pytds.Error) as raised:
                results(self.cur, "exec nosuchdb..sp_help")
            self.assertEqual(raised.exception.msg_no, 911)
            with self.assertRaises(pytds.Error) as raised:
                self.cur.callproc("nosuchdb..sp_help", ())
            self.assertEqual(raised.exception.msg_no, 911)
        finally:
            self.cur.execute("use sales")

    def test_tables_with_qualifier_wildcard(self):
        # ODBC's SQLTables asks for the databases so; with a name it means this database.
        got = rows(self.cur, "exec sp_tables '', '', '%'")
        self.assertIn(("sales", None, None, None, None), got)
        self.assertIn(("master", None, None, None, None), got)
        got = rows(self.cur, "exec sp_tables @table_name = 'orders', @table_qualifier = '%'")
        self.assertEqual([r[:4] for r in got], [("sales", "dbo", "orders", "TABLE")])

    def test_help_sends_no_row_counts(self):
        # sp_help and sp_helpindex run under NOCOUNT in SQL Server; sp_columns does not.
        for call, counted in [("exec sp_help orders", False), ("exec sp_help", False),
                              ("exec sp_helpindex orders", False),
                              ("exec sp_columns orders", True)]:
            with self.subTest(call=call):
                self.cur.execute(call)
                counts = []
                while True:
                    if self.cur.description:
                        counts.append((len(self.cur.fetchall()), self.cur.rowcount))
                    if not self.cur.nextset():
                        break
                self.assertTrue(counts)
                for n, rowcount in counts:
                    self.assertEqual(rowcount, n if counted else -1)

    def test_who_sees_every_connection(self):
        with self.server.connect(appname="second-client") as other:
            got = rows(self.cur, "exec sp_who")
            self.assertGreaterEqual(len(got), 2)
            self.assertTrue(all(r[2] == "sa" for r in got))
            self.assertEqual(len({r[0] for r in got}), len(got))
            spid = rows(self.cur, "select @@spid")[0][0]
            mine = rows(self.cur, "exec sp_who '%d'" % spid)
            self.assertEqual(len(mine), 1)
            self.assertEqual(mine[0][5], "sales")
            programs = [r[0].rstrip() for r in rows(self.cur,
                        "select program_name from master..sysprocesses")]
            self.assertIn("second-client", programs)
            self.assertTrue(other.cursor())

    def test_logins_and_passwords(self):
        self.cur.execute("exec sp_addlogin 'clerk', 'first-pw', 'sales'")
        with self.server.connect(user="clerk", password="first-pw") as c:
            cur = c.cursor()
            self.assertEqual(rows(cur, "select db_name()"), [("sales",)])
            with self.assertRaises(pytds.OperationalError):
                cur.execute("exec sp_addlogin 'intruder', 'x'")
            cur.execute("exec sp_password 'first-pw', 'second-pw'")
        with self.assertRaises(pytds.Error):
            self.server.connect(user="clerk", password="first-pw")
        self.server.connect(user="clerk", password="second-pw").close()
        with self.assertRaises(pytds.Error):
            self.cur.execute("exec sp_addlogin 'clerk', 'again'")
        self.cur.execute("exec sp_password null, 'third-pw', 'clerk'")
        self.server.connect(user="clerk", password="third-pw").close()

    def test_user_types(self):
        self.cur.execute("exec sp_addtype phone_number, 'varchar(20)', 'null'")
        self.cur.execute("create table contacts (id int not null, phone phone_number)")
        got = rows(self.cur, "select t.name, c.length from syscolumns c, systypes t, sysobjects o "
                   "where o.name = 'contacts' and c.id = o.id and c.usertype = t.usertype "
                   "and c.name = 'phone'")
        self.assertEqual(got, [("phone_number", 20)])
        got = rows(self.cur, "exec sp_columns contacts, null, null, 'phone'")
        self.assertEqual(got[0][5], "phone_number")
        with self.assertRaises(pytds.Error):
            self.cur.execute("exec sp_addtype phone_number, 'int'")

    def test_called_as_rpc_with_return_status(self):
        self.cur.callproc("sp_helptext", ("customer_orders",))
        text = "".join(r[0] for r in self.cur.fetchall())
        self.assertIn("from customers c, orders o", text)
        while self.cur.nextset():
            pass
        self.assertEqual(self.cur.get_proc_return_status(), 0)
        with self.assertRaises(pytds.Error) as raised:
            self.cur.callproc("sp_helptext", ("nosuchobject",))
        self.assertEqual(raised.exception.msg_no, 15009)

    def test_errors(self):
        cases = [
            ("exec sp_help nosuchobject", 15009),
            ("exec sp_helpdb nosuchdb", 15010),
            ("exec sp_helptext orders", 15197),
            ("exec sp_helptext", 201),
            ("exec sp_help 'a', 'b'", 8144),
            ("exec sp_nosuchproc", 2812),
        ]
        for sql, number in cases:
            with self.subTest(sql=sql):
                with self.assertRaises(pytds.Error) as raised:
                    results(self.cur, sql)
                self.assertEqual(raised.exception.msg_no, number)
                self.assertEqual(raised.exception.severity, 16)
        self.assertEqual(rows(self.cur, "select 1"), [(1,)])

    def test_sample_procedures_with_output(self):
        got = self.cur.callproc("customer_order_count", (8, pytds.output(value=None, param_type=int)))
        count = rows(self.cur, "select count(*) from orders where customer_id = 8")[0][0]
        self.assertEqual(got[1], count)
        self.assertGreater(count, 0)
        before = rows(self.cur, "select count(*) from audit_log")[0][0]
        got = self.cur.callproc("place_order", (3, 2, 4, pytds.output(value=None, param_type=int)))
        self.assertEqual(self.cur.get_proc_return_status(), 0)
        order_id = got[3]
        self.assertEqual(rows(self.cur, "select quantity from order_items where order_id = %d"
                              % order_id), [(4,)])
        self.assertEqual(rows(self.cur, "select count(*) from audit_log")[0][0], before + 1)
        with self.assertRaises(pytds.Error):
            self.cur.callproc("place_order", (999, 2))

    def test_foreign_keys_and_rules_reach_the_client(self):
        # The sample's keys hold both ways; a broken one leaves the rows as they were.
        refused = [
            ("insert order_items (order_id, line_no, product_id, price)"
             " values (-1, 1, 1, 1)", 547, "COLUMN FOREIGN KEY constraint"),
            ("delete products", 547, "COLUMN REFERENCE constraint"),
            ("update regions set region_id = region_id + 100", 547,
             "COLUMN REFERENCE constraint"),
            ("truncate table regions", 4712, "being referenced by a FOREIGN KEY"),
        ]
        before = rows(self.cur, "select count(*) from products")
        for sql, number, words in refused:
            with self.subTest(sql=sql):
                with self.assertRaises(pytds.Error) as caught:
                    self.cur.execute(sql)
                self.assertEqual(caught.exception.msg_no, number)
                self.assertIn(words, str(caught.exception))
        self.assertEqual(rows(self.cur, "select count(*) from products"), before)
        self.cur.execute("create rule r_e2e as @v between 1 and 9")
        try:
            self.cur.execute("create table t_e2e (q int null)")
            self.cur.execute("exec sp_bindrule r_e2e, 't_e2e.q'")
            with self.assertRaises(pytds.Error) as caught:
                self.cur.execute("insert t_e2e values (10)")
            self.assertEqual(caught.exception.msg_no, 513)
            self.cur.execute("insert t_e2e values (9)")
            sets = results(self.cur, "exec sp_help t_e2e")
            self.assertEqual(sets[1][1][0][7], "r_e2e")
        finally:
            self.cur.execute("if object_id('t_e2e') is not null drop table t_e2e")
            self.cur.execute("drop rule r_e2e")


if __name__ == "__main__":
    unittest.main()

"""The catalog statements the desktop program sends on its own, run against
quillon-server with the sample database: each gives the rows SQL Server 6.5 would.
Every statement is checked as the program writes it and in the quoted form
([name] with ] doubled, 'literal' with ' doubled) that our client sends."""
import unittest

from localserver import start_for_class


def results(cur, sql):
    """All result sets of a batch: a list of (column names, rows)."""
    cur.execute(sql)
    out = []
    while True:
        if cur.description:
            out.append(([d[0] for d in cur.description], [tuple(r) for r in cur.fetchall()]))
        if not cur.nextset():
            return out


def rows(cur, sql):
    sets = results(cur, sql)
    return sets[-1][1] if sets else []


def ident(name):
    return "[" + name.replace("]", "]]") + "]"


def literal(text):
    return text.replace("'", "''")


# The two ways a name goes into a statement: as the program writes it, and quoted.
FORMS = {
    "plain": (lambda n: n, lambda t: t),
    "quoted": (ident, literal),
}


def identity_query(db, obj):
    sql = "select c.name "
    if db.strip() == "":
        sql += " from sysobjects o, syscolumns c "
    else:
        sql += " from " + db + "..sysobjects o, " + db + "..syscolumns c "
    return sql + " where o.id = c.id and   128 = (c.status & 128) " + " and   o.name = '" + obj + "'"


def triggers_query(d, t):
    return ("select '(insert) ' + r.name   from " + d + "..sysobjects t, " + d + "..sysobjects r "
            + "  where t.name = '" + t + "' "
            + "  and   t.instrig = r.id   UNION select '(update) ' + r.name   from " + d
            + "..sysobjects t, " + d + "..sysobjects r    where t.name = '" + t
            + "'   and   t.updtrig = r.id   UNION select '(delete) ' + r.name   from " + d
            + "..sysobjects t, " + d + "..sysobjects r   where t.name = '" + t
            + "'   and   t.deltrig = r.id ")


def table_info_query(d, t):
    return ("select o.name, u.name, c.name identity_field, "
            + "CONVERT(varchar(24), o.crdate, 101) create_date "
            + "from " + d + "..sysobjects o, " + d + "..sysusers u, " + d + "..syscolumns c "
            + "where o.name = '" + t + "' " + "and   o.uid   = u.uid " + "and   o.id   *= c.id "
            + "and   (c.status & 128) = 128 ")


def column_info_query(d, o, pattern):
    lines = [
        "select 'Column_Name          ' = c.name, ",
        "Data_Type  = convert(varchar(30), case ",
        "          when t.usertype > 100 or t.usertype in (18, 80) then t.name ",
        "          else d.TYPE_NAME ",
        "          end), ",
        "'Precision' = convert(int, case ",
        "          when d.DATA_TYPE in (6, 7) then d.data_precision ",
        "          else isnull(convert(int, c.prec), 2147473647) ",
        "          end), ",
        "Length = convert(int, case ",
        "          when d.ss_dtype IN (106, 108, 55, 63) then c.prec + 2 ",
        "          else isnull(d.length, c.length) ",
        "          end), ",
        "Scale =  convert(smallint, c.scale), ",
        "Nullable = convert(varchar(5),rtrim(substring('NO      YES',(c.status&8)+ 1,3))), ",
        "'Default_Value            ' = convert(varchar(254),substring(text,2,datalength(text)-2)), ",
        "Position = convert(int, c.colid) ",
        "from " + d + "..syscolumns c, " + d + "..sysobjects o, " + d + "..syscomments m, ",
        "     " + d + "..systypes t, master..spt_datatype_info d ",
        "where c.id = o.id ",
        "and   o.name = '" + o + "' ",
        "and   c.name LIKE '" + pattern + "' ",
        "and   c.cdefault *= m.id ",
        "and   c.usertype = t.usertype ",
        "and   t.type = d.ss_dtype ",
        "and   o.type <> 'P' ",
        "and   isnull(d.AUTO_INCREMENT, 0) = ((c.status & 128) / 128 ) ",
        "and   c.length = isnull(d.fixlen, c.length) ",
        "and   (d.ODBCVer is null or d.ODBCVer = 2) ",
        "and   m.colid = 1 ",
        "order by 8 ",
    ]
    return "".join(line + "\n" for line in lines)


SAMPLE_TABLES = ["audit_log", "customers", "employees", "order_items", "orders", "products",
                 "regions", "rep's notes", "type_samples"]


class CatalogStatements(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls, "--memory", "--sample")

    def setUp(self):
        self.cur = self.conn.cursor()
        self.cur.execute("use master")

    def tearDown(self):
        self.cur.close()

    def test_database_list(self):
        names = [r[0] for r in rows(self.cur, "select name from master..sysdatabases")]
        self.assertIn("master", names)
        self.assertIn("sales", names)
        self.assertEqual(len(names), len(set(names)))

    def test_objects_by_kind(self):
        expected = {
            "U": SAMPLE_TABLES,
            "V": ["customer_orders", "product_prices"],
            "P": ["customer_order_count", "place_order", "region_sales"],
        }
        for form, (name, _) in FORMS.items():
            for kind, names in expected.items():
                with self.subTest(form=form, kind=kind):
                    sql = ("select name from " + name("sales") + "..sysobjects where type = '"
                           + kind + "' order by name")
                    self.assertEqual([r[0] for r in rows(self.cur, sql)], names)

    def test_fields(self):
        cases = [
            ("orders", ["order_id", "customer_id", "order_date", "ship_date", "status", "total"]),
            ("rep's notes", ["note_id", "customer_id", "rep's comment", "written"]),
            ("customer_orders", ["customer_id", "customer", "order_id", "order_date", "status",
                                 "total"]),
        ]
        for form, (name, lit) in FORMS.items():
            for table, columns in cases:
                if form == "plain" and "'" in table:
                    continue   # the program's own text cannot name it
                with self.subTest(form=form, table=table):
                    d = name("sales")
                    sql = ("select c.name from " + d + "..syscolumns c, " + d
                           + "..sysobjects o where c.id = o.id and o.name = '" + lit(table) + "'")
                    self.assertEqual(sorted(r[0] for r in rows(self.cur, sql)), sorted(columns))

    def test_name_with_apostrophe_fails_quietly_in_the_plain_form(self):
        sql = ("select c.name from sales..syscolumns c, sales..sysobjects o where c.id = o.id "
               "and o.name = 'rep's notes'")
        with self.assertRaises(Exception):
            rows(self.cur, sql)
        self.assertEqual(rows(self.cur, "select 1"), [(1,)])

    def test_indices(self):
        for form, (name, lit) in FORMS.items():
            with self.subTest(form=form):
                d = name("sales")
                sql = ("select c.name from " + d + "..sysindexes c, " + d
                       + "..sysobjects o where c.id = o.id and o.name = '" + lit("orders") + "'")
                got = [r[0] for r in rows(self.cur, sql)]
                self.assertIn("ix_orders_customer_date_status", got)
                self.assertEqual(len(got), 2)   # the clustered primary key is the table's row
                sql = sql.replace("'orders'", "'type_samples'")
                self.assertEqual([r[0] for r in rows(self.cur, sql)], ["type_samples"])

    def test_triggers(self):
        cases = [
            ("orders", ["(insert) tr_orders_audit", "(update) tr_orders_audit"]),
            ("order_items", ["(delete) tr_order_items_delete"]),
            ("customers", ["(insert) tr_customers_insert"]),
            ("type_samples", []),
            ("rep's notes", []),
        ]
        for form, (name, lit) in FORMS.items():
            for table, expected in cases:
                if form == "plain" and "'" in table:
                    continue
                with self.subTest(form=form, table=table):
                    got = sorted(r[0] for r in rows(self.cur, triggers_query(name("sales"),
                                                                            lit(table))))
                    self.assertEqual(got, expected)

    def test_identity_column(self):
        cases = [("sales", "orders", "order_id"), ("sales", "customers", "customer_id"),
                 ("sales", "regions", None), ("sales", "rep's notes", "note_id")]
        for form, (name, lit) in FORMS.items():
            for db, table, expected in cases:
                if form == "plain" and "'" in table:
                    continue
                with self.subTest(form=form, table=table):
                    got = rows(self.cur, identity_query(name(db), lit(table)))
                    self.assertEqual([r[0] for r in got], [expected] if expected else [])
        # Without a database part the current database is searched.
        self.cur.execute("use sales")
        self.assertEqual(rows(self.cur, identity_query("", "orders")), [("order_id",)])

    def test_table_info(self):
        cases = [("orders", "order_id"), ("regions", None), ("rep's notes", "note_id")]
        for form, (name, lit) in FORMS.items():
            for table, identity in cases:
                if form == "plain" and "'" in table:
                    continue
                with self.subTest(form=form, table=table):
                    got = rows(self.cur, table_info_query(name("sales"), lit(table)))
                    self.assertEqual(len(got), 1)
                    self.assertEqual(got[0][:3], (table, "dbo", identity))
                    self.assertRegex(got[0][3], r"^\d\d/\d\d/\d{4}$")

    def test_column_info(self):
        orders = [
            ("order_id", "int identity", 10, 4, 0, "NO", None, 1),
            ("customer_id", "int", 10, 4, 0, "NO", None, 2),
            ("status", "char", 1, 1, 0, "NO", "'N'", 5),
            ("total", "money", 19, 21, 4, "NO", "0", 6),
        ]
        for form, (name, lit) in FORMS.items():
            with self.subTest(form=form):
                sets = results(self.cur, column_info_query(name("sales"), lit("orders"), "%"))
                cols, got = sets[-1]
                self.assertEqual([c.strip() for c in cols],
                                 ["Column_Name", "Data_Type", "Precision", "Length", "Scale",
                                  "Nullable", "Default_Value", "Position"])
                self.assertEqual([r[0] for r in got], ["order_id", "customer_id", "order_date",
                                                       "ship_date", "status", "total"])
                by_name = {r[0]: r for r in got}
                # Scale is only certain for exact numerics, which the decimal case checks.
                for expected in orders:
                    row = by_name[expected[0]]
                    self.assertEqual(row[:4] + row[5:], expected[:4] + expected[5:])
                self.assertEqual(by_name["order_date"][1], "smalldatetime")
                self.assertEqual(by_name["ship_date"][1:6:4], ("datetime", "YES"))
                self.assertEqual(by_name["ship_date"][3], 16)
        # One column, and the other tables' types.
        got = rows(self.cur, column_info_query("[sales]", "products", "list_price"))
        self.assertEqual(got, [("list_price", "decimal", 9, 11, 2, "NO", None, 5)])
        got = rows(self.cur, column_info_query("[sales]", "rep''s notes", "%"))
        self.assertEqual([r[0] for r in got], ["note_id", "customer_id", "rep's comment", "written"])
        self.assertEqual(got[2][1:4], ("varchar", 200, 200))
        self.assertEqual(got[3][6], "getdate()")
        got = rows(self.cur, column_info_query("sales", "type_samples", "%"))
        types = [r[1] for r in got]
        self.assertEqual(types, ["int", "tinyint", "smallint", "int", "bit", "real", "float",
                                 "money", "smallmoney", "datetime", "smalldatetime", "decimal",
                                 "numeric", "char", "varchar", "text", "binary", "varbinary",
                                 "image"])
        by_name = {r[0]: r for r in got}
        self.assertEqual(by_name["c_real"][2], 7)
        self.assertEqual(by_name["c_float"][2], 15)
        self.assertEqual(by_name["c_numeric"][2:5], (18, 20, 0))
        self.assertEqual(by_name["c_char"][1:6], ("char", 10, 10, 0, "YES"))
        # A view's columns come the same way; a procedure's never.
        got = rows(self.cur, column_info_query("sales", "customer_orders", "%"))
        self.assertEqual(len(got), 6)
        self.assertEqual(rows(self.cur, column_info_query("sales", "place_order", "%")), [])

    def test_owner_lookup_then_back(self):
        for form, (name, lit) in FORMS.items():
            with self.subTest(form=form):
                got = rows(self.cur, "use " + name("sales") + " select user_name(uid) from "
                           "sysobjects where name = '" + lit("orders") + "'")
                self.assertEqual(got, [("dbo",)])
                self.cur.execute("use " + name("master"))
                self.assertEqual(rows(self.cur, "select db_name()"), [("master",)])

    def test_statistics_of_indexes(self):
        for form, (name, _) in FORMS.items():
            with self.subTest(form=form):
                sets = results(self.cur, "exec sp_statistics " + name("orders") + ", "
                               + name("dbo") + ", " + name("sales") + ", '%'  use master")
                cols, got = sets[0]
                self.assertEqual(cols, ["TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME",
                                        "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
                                        "SEQ_IN_INDEX", "COLUMN_NAME", "COLLATION",
                                        "CARDINALITY", "PAGES"])
                self.assertEqual(got[0][:3], ("sales", "dbo", "orders"))
                self.assertIsNone(got[0][5])
                self.assertEqual(got[0][6], 0)
                self.assertEqual(got[0][10], 25)
                pk = [r for r in got[1:] if r[8] == "order_id"]
                self.assertEqual(len(pk), 1)
                self.assertEqual((pk[0][3], pk[0][6], pk[0][7]), (0, 1, 1))
                three = [(r[3], r[6], r[7], r[8]) for r in got
                         if r[5] == "ix_orders_customer_date_status"]
                self.assertEqual(three, [(1, 3, 1, "customer_id"), (1, 3, 2, "order_date"),
                                         (1, 3, 3, "status")])
                self.assertEqual(rows(self.cur, "select db_name()"), [("master",)])

    def test_procedure_parameters(self):
        for form, (name, _) in FORMS.items():
            with self.subTest(form=form):
                got = rows(self.cur, "exec sp_sproc_columns " + name("place_order") + ", "
                           + name("dbo") + ", " + name("sales"))
                self.assertEqual([(r[3], r[4], r[6], r[11]) for r in got],
                                 [("@RETURN_VALUE", 5, "int", 0),
                                  ("@customer_id", 1, "int", 1),
                                  ("@product_id", 1, "smallint", 1),
                                  ("@quantity", 1, "smallint", 1),
                                  ("@order_id", 2, "int", 1)])
                self.assertEqual([r[5] for r in got], [4, 4, 5, 5, 4])

    def test_source_text(self):
        for form, (name, lit) in FORMS.items():
            for obj, start in [("customer_orders", "create view customer_orders as"),
                               ("place_order", "create procedure place_order"),
                               ("tr_orders_audit", "create trigger tr_orders_audit on orders")]:
                with self.subTest(form=form, obj=obj):
                    got = rows(self.cur, "use " + name("sales") + " exec sp_helptext '"
                               + lit(obj) + "' use " + name("master"))
                    text = "".join(r[0] for r in got)
                    self.assertTrue(text.startswith(start), text[:80])
                    self.assertTrue(all(len(r[0]) <= 255 for r in got))
        self.assertEqual(rows(self.cur, "select db_name()"), [("master",)])

    def test_browse_with_row_limit(self):
        for form, (name, _) in FORMS.items():
            with self.subTest(form=form):
                self.cur.execute("set rowcount 100")
                got = rows(self.cur, "select * from " + name("sales") + ".." + name("order_items"))
                self.assertEqual(len(got), 100)
                self.cur.execute("set rowcount 0")
                got = rows(self.cur, "select * from " + name("sales") + ".." + name("order_items"))
                self.assertEqual(len(got), 500)
        got = rows(self.cur, "select * from [sales]..[rep's notes]")
        self.assertEqual(len(got), 4)

    def test_columns_of_a_table(self):
        for form, (name, _) in FORMS.items():
            with self.subTest(form=form):
                self.cur.execute("select * from " + name("sales") + ".." + name("orders")
                                 + " where 1 = 2 ")
                self.assertEqual([d[0] for d in self.cur.description],
                                 ["order_id", "customer_id", "order_date", "ship_date", "status",
                                  "total"])
                self.assertEqual(self.cur.fetchall(), [])

    def test_identity_insert_around_a_copy(self):
        for form, (name, _) in FORMS.items():
            with self.subTest(form=form):
                target = name("sales") + ".." + name("customers")
                key = 100 if form == "plain" else 101
                self.cur.execute("SET IDENTITY_INSERT " + target + " ON")
                self.cur.execute("insert into " + target + " (customer_id, name) values ("
                                 + str(key) + ", 'Kept Id Ltd')")
                self.cur.execute("SET IDENTITY_INSERT " + target + " OFF")
                got = rows(self.cur, "select customer_id from " + target + " where customer_id = "
                           + str(key))
                self.assertEqual(got, [(key,)])
                with self.assertRaises(Exception):
                    self.cur.execute("insert into " + target + " (customer_id, name) values (999, 'x')")

    def test_keyword_and_object_help(self):
        sets = results(self.cur, "exec sp_helpsql 'select'")
        self.assertEqual(sets[0][0], ["helptext"])
        self.assertTrue(sets[0][1][0][0].startswith("SELECT"))
        self.cur.execute("use sales")
        for form, (name, _) in FORMS.items():
            with self.subTest(form=form):
                sets = results(self.cur, "exec sp_help " + name("orders"))
                self.assertEqual(sets[0][0], ["Name", "Owner", "Type", "When_created"])
                self.assertEqual(sets[0][1][0][:3], ("orders", "dbo", "user table"))
                self.assertEqual([r[0] for r in sets[1][1]],
                                 ["order_id", "customer_id", "order_date", "ship_date", "status",
                                  "total"])
        sets = results(self.cur, "exec sp_help [rep's notes]")
        self.assertEqual(sets[0][1][0][0], "rep's notes")
        with self.assertRaises(Exception) as raised:
            results(self.cur, "exec sp_help nosuchobject")
        self.assertIn("nosuchobject", str(raised.exception))

    def test_sample_database_holds_what_it_promises(self):
        types = {r[0] for r in rows(self.cur,
                 "select distinct t.name from sales..syscolumns c, sales..systypes t, "
                 "sales..sysobjects o where o.type = 'U' and c.id = o.id "
                 "and c.usertype = t.usertype")}
        self.assertLessEqual({"tinyint", "smallint", "int", "bit", "real", "float", "money",
                              "smallmoney", "datetime", "smalldatetime", "decimal", "numeric",
                              "char", "varchar", "text", "binary", "varbinary", "image"}, types)
        def count(sql):
            return rows(self.cur, sql)[0][0]
        self.assertGreater(count("select count(*) from sales..syscolumns c, sales..sysobjects o "
                                 "where c.id = o.id and o.type = 'U' and c.status & 128 = 128"), 0)
        self.assertGreaterEqual(count("select count(*) from sales..sysobjects where type = 'D'"), 5)
        self.assertGreaterEqual(count("select count(*) from sales..sysobjects where type = 'F'"), 5)
        self.assertGreater(count("select count(*) from sales..sysindexes where indid = 1"), 0)
        self.assertGreater(count("select count(*) from sales..sysindexes where indid > 1 "
                                 "and indid < 255 and status & 2 = 2"), 0)
        self.assertEqual(count("select count(*) from sales..order_items"), 500)
        # type_samples has neither indexes nor triggers.
        self.assertEqual(count("select count(*) from sales..sysindexes i, sales..sysobjects o "
                               "where i.id = o.id and o.name = 'type_samples' and i.indid > 0"), 0)
        self.assertEqual(rows(self.cur, "select instrig, updtrig, deltrig from sales..sysobjects "
                              "where name = 'type_samples'"), [(0, 0, 0)])

    def test_sample_triggers_fire(self):
        self.cur.execute("use sales")
        def audit(action):
            return rows(self.cur, "select count(*) from audit_log where action = '%s'" % action)[0][0]
        before = {a: audit(a) for a in ("insert", "update", "delete")}
        self.cur.execute("update orders set status = 'S' where order_id in (1, 2)")
        self.cur.execute("delete from order_items where order_id = 3 and line_no = 1")
        self.cur.execute("insert into customers (name) values ('Walk-in Trade')")
        self.assertEqual(audit("update"), before["update"] + 2)
        self.assertEqual(audit("delete"), before["delete"] + 1)
        self.assertEqual(audit("insert"), before["insert"] + 1)
        self.cur.execute("use master")

    def test_server_and_database_info(self):
        cols, got = results(self.cur, "exec sp_server_info")[0]
        self.assertEqual(cols, ["attribute_id", "attribute_name", "attribute_value"])
        self.assertEqual(got[0][:2], (1, "DBMS_NAME"))
        cols, got = results(self.cur, "exec sp_helpdb")[0]
        self.assertEqual(cols, ["name", "db_size", "owner", "dbid", "created", "status"])
        self.assertIn("sales", [r[0] for r in got])
        for r in got:
            self.assertRegex(r[4], r"^[A-Z][a-z]{2} [ \d]\d \d{4}$")


if __name__ == "__main__":
    unittest.main()

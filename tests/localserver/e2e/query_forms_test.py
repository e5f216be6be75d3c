"""Common table expressions, OFFSET/FETCH, 'true'/'false' as bit and COLLATE through the
wire: with RPC parameters (pytds) and as plain batches (FreeTDS's tsql), errors included."""
import os
import subprocess
import unittest

import pytds

from localserver import SA_PASSWORD, start_for_class

TSQL = os.environ.get("TSQL", "tsql")

COUNT_TO = ("with c (n) as (select 1 union all select n + 1 from c where n < %s) "
            "select n from c order by n")


class QueryForms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        cur = cls.conn.cursor()
        cur.execute("create table flags (id int not null, f bit null, "
                    "s varchar(10) collate Latin1_General_CS_AS null)")
        cur.execute("insert flags values (1, 'true', 'abc')")
        cur.execute("insert flags values (2, 'FALSE', 'ABC')")

    def test_parameters_in_a_recursive_query_and_its_paging(self):
        cur = self.conn.cursor()
        cur.execute(COUNT_TO % "%s" + " offset %s rows fetch next %s rows only", (10, 2, 3))
        self.assertEqual(cur.fetchall(), [(3,), (4,), (5,)])

    def test_paging_errors(self):
        cur = self.conn.cursor()
        for sql, params, number, text in [
            ("select 1 n order by n offset %s rows", (-1,), 10742,
             "The offset specified in a OFFSET clause may not be negative."),
            ("select 1 n order by n offset 0 rows fetch next %s rows only", (0,), 10744,
             "The number of rows provided for a FETCH clause must be greater then zero."),
        ]:
            with self.subTest(sql=sql):
                with self.assertRaises(pytds.OperationalError) as caught:
                    cur.execute(sql, params)
                    cur.fetchall()
                self.assertEqual(caught.exception.number, number)
                self.assertIn(text, str(caught.exception))
        cur.execute("select 1")
        self.assertEqual(cur.fetchall(), [(1,)])

    def test_recursion_limit_reaches_the_client(self):
        cur = self.conn.cursor()
        with self.assertRaises(pytds.OperationalError) as caught:
            cur.execute(COUNT_TO % "200")
            cur.fetchall()
        self.assertIn("The maximum recursion 100 has been exhausted", str(caught.exception))
        cur.execute(COUNT_TO % "200" + " option (maxrecursion 200)")
        self.assertEqual(len(cur.fetchall()), 200)

    def test_truth_words_as_parameters(self):
        cur = self.conn.cursor()
        cur.execute("select id from flags where f = %s", ("True",))
        self.assertEqual(cur.fetchall(), [(1,)])
        cur.execute("select convert(bit, %s), convert(bit, %s)", ("false", "TRUE"))
        self.assertEqual(cur.fetchall(), [(False, True)])

    def test_collations(self):
        cur = self.conn.cursor()
        cur.execute("select id from flags where s = %s", ("abc",))
        self.assertEqual(cur.fetchall(), [(1,)])
        cur.execute("select id from flags where s = %s collate Latin1_General_CI_AS order by id",
                    ("abc",))
        self.assertEqual(cur.fetchall(), [(1,), (2,)])

    def test_plain_batch_through_tsql(self):
        script = (COUNT_TO % "3" + " desc offset 1 rows\n"
                  "select convert(bit, 'True') b, s collate Latin1_General_CI_AI s2 from flags "
                  "where s = 'ABC'\ngo\nexit\n")
        out = subprocess.run([TSQL, "-H", self.server.host, "-p", str(self.server.port), "-U", "sa",
                              "-P", SA_PASSWORD], input=script, capture_output=True, text=True,
                             timeout=60)
        lines = [l.split("\t") for l in out.stdout.replace("1> 2> ", "").splitlines()]
        self.assertIn(["2"], lines)
        self.assertIn(["1"], lines)
        self.assertNotIn(["3"], lines)
        self.assertIn(["1", "ABC"], lines)


if __name__ == "__main__":
    unittest.main()

"""Data integrity through pytds: CHECK constraints refuse the rows that break them."""
import unittest

import pytds

from localserver import start_for_class


class CheckConstraints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)

    def test_broken_check_fails_the_statement_and_the_batch_goes_on(self):
        cur = self.conn.cursor()
        cur.execute("create table #c (a int check (a > 0), b int, constraint ck check (b < 10))")
        for values, kind in [("(-1, 5)", "COLUMN"), ("(1, 20)", "TABLE")]:
            with self.subTest(values=values):
                with self.assertRaises(pytds.Error) as caught:
                    cur.execute("insert #c values %s" % values)
                self.assertEqual(caught.exception.msg_no, 547)
                self.assertIn("INSERT statement conflicted with %s CHECK constraint" % kind,
                              str(caught.exception))
                self.assertIn("The conflict occurred in database 'tempdb', table '#c'",
                              str(caught.exception))
        # NULL passes; in one batch the statement after a failed one still runs.
        cur.execute("insert #c values (null, null)")
        with self.assertRaises(pytds.Error) as caught:
            cur.execute("insert #c values (2, 2)\ninsert #c values (3, 30)\n"
                        "insert #c values (4, 4)")
            while cur.nextset():
                pass
        self.assertEqual(caught.exception.msg_no, 547)
        cur.execute("select a, b from #c order by a")
        self.assertEqual(cur.fetchall(), [(None, None), (2, 2), (4, 4)])
        with self.assertRaises(pytds.Error) as caught:
            cur.execute("update #c set b = b * 10")
        self.assertEqual(caught.exception.msg_no, 547)
        cur.execute("select sum(b) from #c")
        self.assertEqual(cur.fetchone()[0], 6)


if __name__ == "__main__":
    unittest.main()

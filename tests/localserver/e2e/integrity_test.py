"""Data integrity through pytds: CHECK constraints refuse the rows that break them; a
ROLLBACK in a trigger undoes its statement and ends the batch, in memory and with --data."""
import tempfile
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


class TriggerRollbackInMemory(unittest.TestCase):
    server_args = ()

    @classmethod
    def setUpClass(cls):
        start_for_class(cls, *cls.server_args)
        cls.other = cls.server.connect(login_timeout=60)
        cls.addClassCleanup(cls.other.close)
        cur = cls.conn.cursor()
        cur.execute("create table guarded (a int)")
        cur.execute("create trigger guarded_i on guarded for insert as\n"
                    "if exists (select * from inserted where a < 0)\n"
                    "begin\n  rollback transaction\n"
                    "  raiserror ('negative', 16, 1)\nend")

    def run_batch(self, sql):
        cur = self.conn.cursor()
        with self.assertRaises(pytds.Error) as caught:
            cur.execute(sql)
            while cur.nextset():
                pass
        return caught.exception

    def count(self, conn=None):
        cur = (conn or self.conn).cursor()
        cur.execute("select count(*) from guarded")
        return cur.fetchone()[0]

    def test_rollback_in_trigger_undoes_the_statement_and_ends_the_batch(self):
        for batch in ["insert guarded values (-1)\ninsert guarded values (1)",
                      "begin tran\ninsert guarded values (2)\ninsert guarded values (-2)\n"
                      "insert guarded values (3)\ncommit"]:
            with self.subTest(batch=batch):
                error = self.run_batch(batch)
                self.assertEqual(error.msg_no, 50000)
                self.assertIn("negative", str(error))
                cur = self.conn.cursor()
                cur.execute("select @@trancount")
                self.assertEqual(cur.fetchone()[0], 0)
                self.assertEqual(self.count(), 0)
        # Nothing stays locked: another session writes and reads at once.
        cur = self.other.cursor()
        cur.execute("set lock_timeout 5000")
        cur.execute("insert guarded values (7)")
        self.assertEqual(self.count(self.other), 1)
        self.assertEqual(self.count(), 1)
        cur.execute("delete guarded")


class TriggerRollbackWithData(TriggerRollbackInMemory):
    @classmethod
    def setUpClass(cls):
        cls.data = tempfile.TemporaryDirectory()
        cls.addClassCleanup(cls.data.cleanup)
        cls.server_args = ("--data", cls.data.name)
        super().setUpClass()


if __name__ == "__main__":
    unittest.main()

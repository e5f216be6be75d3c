"""TRY...CATCH, THROW, table variables and DECLARE with values through pytds (TDS 7.4,
parameters by sp_executesql, procedures by RPC) and FreeTDS's bsqldb (DB-Library): an
error a CATCH block handles reaches no client, not even as the error bit of a DONE."""
import os
import tempfile
import unittest

import pytds

from localserver import run_freetds_tool, start_for_class, write_freetds_conf


def all_rows(cur):
    """The rows of every result set of the batch just run."""
    rows = []
    while True:
        if cur.description:
            rows += cur.fetchall()
        if not cur.nextset():
            return rows


class ProceduralStatements(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        cur = cls.conn.cursor()
        cur.execute("create table stock (id int primary key, qty int not null)")
        cur.execute("insert stock values (1, 10)")
        cur.execute(
            "create proc take @id int, @n int, @left int output as\n"
            "begin try\n"
            "  update stock set qty -= @n where id = @id\n"
            "  if @@rowcount = 0 throw 50001, 'No such item.', 1;\n"
            "  select @left = qty from stock where id = @id\n"
            "end try\n"
            "begin catch\n"
            "  set @left = -error_number()\n"
            "end catch\n")

    def test_caught_error_is_not_raised(self):
        cur = self.conn.cursor()
        cur.execute("begin try select 1/0 end try\n"
                    "begin catch select error_number(), error_message() end catch")
        self.assertEqual(all_rows(cur), [(8134, "Divide by zero error encountered.")])

    def test_throw_reaches_the_client(self):
        cur = self.conn.cursor()
        with self.assertRaises(pytds.OperationalError) as raised:
            cur.execute("throw 50007, N'Out of stock.', 4")
        self.assertEqual(raised.exception.msg_no, 50007)
        self.assertEqual(raised.exception.state, 4)
        self.assertEqual(raised.exception.severity, 16)
        self.assertIn("Out of stock.", str(raised.exception))

    def test_procedure_handles_its_error_by_rpc(self):
        cur = self.conn.cursor()
        result = cur.callproc("take", (1, 3, pytds.output(param_type=int)))
        self.assertEqual(result[2], 7)
        result = cur.callproc("take", (99, 3, pytds.output(param_type=int)))
        self.assertEqual(result[2], -50001)
        self.assertEqual(cur.get_proc_return_status(), 0)

    def test_table_variable_with_parameters(self):
        cur = self.conn.cursor()
        cur.execute("declare @t table (id int identity primary key, name nvarchar(20) not null)\n"
                    "declare @prefix nvarchar(5) = %s\n"
                    "insert @t (name) values (@prefix + %s), (@prefix + %s)\n"
                    "select id, name from @t order by id", ("x-", "one", "two"))
        self.assertEqual(all_rows(cur), [(1, "x-one"), (2, "x-two")])
        # Gone with its batch.
        with self.assertRaises(pytds.Error) as raised:
            cur.execute("select * from @t")
        self.assertEqual(raised.exception.msg_no, 1087)

    def test_dblib_batch_with_a_handled_error_succeeds(self):
        with tempfile.TemporaryDirectory() as tmp:
            conf = write_freetds_conf(tmp, self.server)
            script = os.path.join(tmp, "batch.sql")
            with open(script, "w") as f:
                f.write("declare @t table (a int primary key)\n"
                        "insert @t values (1)\n"
                        "begin try insert @t values (1) end try\n"
                        "begin catch select 'caught ' + convert(varchar, error_number()) end catch\n"
                        "select count(*) from @t\n")
            proc = run_freetds_tool(conf, "bsqldb", "-i", script)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            lines = [l.strip() for l in proc.stdout.splitlines() if l.strip()]
            self.assertIn("caught 2627", lines)
            self.assertNotIn("Msg", proc.stderr)


if __name__ == "__main__":
    unittest.main()

"""What pooled and transactional clients do on every SQL Server, through python3-tds
(pytds): connection reset, transaction-manager requests, procedure defaults, prepared
statements by name and by id."""
import struct
import tempfile
import threading
import time
import unittest

import pytds
from pytds import tds_base

from localserver import LocalServer, start_for_class


def tm_request(conn, request_type, name=""):
    """Sends a transaction-manager request pytds has no call for (save, named rollback)."""
    sess = conn._main_cursor._session
    sess.messages = []
    sess.cancel_if_pending()
    with sess.querying_context(tds_base.PacketType.TRANS):
        sess._start_query()
        # The name's length counts bytes, as tedious and SQL Server's clients send it.
        sess._writer.pack(struct.Struct("<HB"), request_type, 2 * len(name))
        sess._writer.write_ucs2(name)
        if request_type in (7, 8):
            sess._writer.put_byte(0)  # flags: no new transaction
    sess.process_simple_request()


def run(conn, sql):
    """Runs a batch to its end, so that an error in any statement is raised."""
    with conn.cursor() as cur:
        cur.execute(sql)
        while cur.nextset():
            pass


def rows(conn, sql):
    with conn.cursor() as cur:
        cur.execute(sql)
        return cur.fetchall()


class VersionTest(unittest.TestCase):
    def test_login_reply_and_at_at_version_agree(self):
        with LocalServer() as server, server.connect() as conn:
            version = conn.product_version
            text = "%d.%02d.%d" % (version >> 24, (version >> 16) & 0xFF, version & 0xFFFF)
            self.assertEqual(text, "6.50.201")
            (at_version,), = rows(conn, "select @@version")
            self.assertTrue(at_version.startswith("Microsoft SQL Server  6.50 - 6.50.201 "),
                            at_version)


class PoolingTest(unittest.TestCase):
    def test_reused_connection_starts_clean(self):
        with LocalServer() as server:
            with server.connect() as setup:
                run(setup, "create table pooled (a int)")
            first = server.connect(pooling=True)
            with first.cursor() as cur:
                cur.execute("create table #mine (a int)")
                cur.execute("set nocount on")
                cur.execute("use tempdb")
                cur.execute("begin tran insert master..pooled values (1)")
                spid = cur.spid
            first.close()  # back into pytds's pool, transaction and lock still held

            second = server.connect(pooling=True)
            with second.cursor() as cur:
                self.assertEqual(cur.spid, spid)  # the same server session, reset
                cur.execute("select @@trancount, object_id('tempdb..#mine'), db_name()")
                self.assertEqual(cur.fetchall(), [(0, None, "master")])
                cur.execute("update pooled set a = a")
                self.assertEqual(cur.rowcount, 0)  # nocount is off again, nothing committed
            # Nobody waits on the old user's lock: a writer goes through at once.
            with server.connect() as other:
                start = time.monotonic()
                run(other, "insert pooled values (2)")
                self.assertLess(time.monotonic() - start, 5)
                self.assertEqual(rows(other, "select a from pooled"), [(2,)])
            second.close()


class TransactionManagerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = LocalServer()
        cls.addClassCleanup(cls.server.close)
        with cls.server.connect() as conn:
            run(conn, "create table tm (a int)")

    def setUp(self):
        with self.server.connect() as conn:
            with conn.cursor() as cur:
                cur.execute("delete tm")

    def test_nested_commit_only_lowers_trancount(self):
        with self.server.connect(autocommit=False) as conn:
            with conn.cursor() as cur:
                cur.execute("begin tran insert tm values (1)")
            conn.commit()  # inner level: nothing is committed yet
            self.assertEqual(rows(conn, "select @@trancount"), [(1,)])
            conn.rollback()
            self.assertEqual(rows(conn, "select count(*) from tm"), [(0,)])

    def test_save_and_rollback_to_savepoint(self):
        with self.server.connect(autocommit=False) as conn:
            run(conn, "insert tm values (1)")
            tm_request(conn, 9, "s1")
            run(conn, "insert tm values (2)")
            tm_request(conn, 8, "s1")
            self.assertEqual(rows(conn, "select a, @@trancount from tm"), [(1, 1)])
            conn.commit()
        with self.server.connect() as check:
            self.assertEqual(rows(check, "select a from tm"), [(1,)])

    def test_errors_keep_the_connection(self):
        with self.server.connect(autocommit=False) as conn:
            conn.commit()
            tm_request(conn, 7)  # no transaction now: 3902, connection stays
        with self.server.connect() as conn:
            with self.assertRaises(pytds.Error) as caught:
                tm_request(conn, 9, "s")
            self.assertEqual(caught.exception.msg_no, 628)
            with self.assertRaises(pytds.Error):
                tm_request(conn, 0)  # distributed transactions are not offered
            self.assertEqual(rows(conn, "select 1"), [(1,)])

    def test_read_uncommitted_sees_uncommitted_rows_without_waiting(self):
        with self.server.connect(autocommit=False) as writer:
            run(writer, "insert tm values (7)")
            with self.server.connect() as reader:
                done = []
                t = threading.Thread(target=lambda: done.append(rows(
                    reader, "set transaction isolation level read uncommitted "
                            "select a from tm")))
                t.start()
                t.join(10)
                self.assertEqual(done, [[(7,)]])
            writer.rollback()

    def test_read_committed_waits_for_the_writers_transaction(self):
        check_read_committed_waits(self, self.server)

    def test_lock_timeout_ends_the_wait_with_1222(self):
        with self.server.connect(autocommit=False) as writer:
            run(writer, "insert tm values (7)")
            with self.server.connect() as reader:
                with self.assertRaises(pytds.Error) as caught:
                    rows(reader, "set lock_timeout 100 select a from tm")
                self.assertEqual(caught.exception.msg_no, 1222)
                self.assertEqual(rows(reader, "select @@lock_timeout"), [(100,)])
            writer.rollback()


def check_read_committed_waits(test, server):
    """A reader at READ COMMITTED (the default) waits for a writer's open transaction and
    then reads what it left; the events show the order."""
    for end, expected in (("commit", [(7,)]), ("rollback", [])):
        with test.subTest(end=end):
            with server.connect() as conn:
                run(conn, "delete tm")
            with server.connect(autocommit=False) as writer:
                run(writer, "insert tm values (7)")
                with server.connect() as reader:
                    events = []
                    t = threading.Thread(
                        target=lambda: events.append(rows(reader, "select a from tm")))
                    t.start()
                    time.sleep(0.5)  # a reader that wrongly goes on has finished by now
                    events.append(end)
                    getattr(writer, end)()
                    t.join(60)
                    test.assertEqual(events, [end, expected])


class FilesLockingTest(unittest.TestCase):
    def test_reads_in_files_see_only_committed_rows(self):
        """Each session reads its own snapshot of a database file: the committed rows,
        at once, whatever the isolation level."""
        with tempfile.TemporaryDirectory() as data, LocalServer("--data", data) as server:
            with server.connect() as conn:
                run(conn, "create table tm (a int)")
            with server.connect(autocommit=False) as writer:
                run(writer, "insert tm values (7)")
                with server.connect() as reader:
                    for level in ("read uncommitted", "read committed"):
                        with self.subTest(level=level):
                            self.assertEqual(
                                rows(reader, "set lock_timeout 20000 "
                                             "set transaction isolation level %s "
                                             "select a from tm" % level), [])
                writer.commit()
                with server.connect() as reader:
                    self.assertEqual(rows(reader, "select a from tm"), [(7,)])


class IdleTransactionTest(unittest.TestCase):
    """A DB-API connection without autocommit (pytds's default) keeps a transaction open all
    the time; one that has only read must not stop the others' writes, and two that wait on
    each other end with one deadlock victim."""

    STORAGES = (("memory", lambda data: ()), ("files", lambda data: ("--data", data)))

    def test_an_idle_reading_transaction_stops_no_writer(self):
        for name, args in self.STORAGES:
            with self.subTest(storage=name), tempfile.TemporaryDirectory() as data, \
                    LocalServer(*args(data)) as server:
                with server.connect() as setup:
                    run(setup, "create table idle (a int) create table other (b int)")
                with server.connect(autocommit=False) as idle, \
                        server.connect(autocommit=False) as writer, server.connect() as plain:
                    self.assertEqual(rows(idle, "select count(*) from idle"), [(0,)])
                    start = time.monotonic()
                    run(writer, "set lock_timeout 5000 insert idle values (1)")
                    writer.commit()
                    run(plain, "set lock_timeout 5000 insert other values (2)")
                    run(writer, "insert idle values (3)")
                    writer.rollback()
                    self.assertLess(time.monotonic() - start, 5)
                    # READ COMMITTED: the idle transaction sees what was committed meanwhile.
                    self.assertEqual(rows(idle, "select a from idle"), [(1,)])
                    idle.commit()

    def test_a_deadlock_has_one_victim(self):
        for name, args in self.STORAGES:
            with self.subTest(storage=name), tempfile.TemporaryDirectory() as data, \
                    LocalServer(*args(data)) as server:
                with server.connect() as setup:
                    run(setup, "create database dl create table one (a int) "
                               "create table dl..two (b int)")
                with server.connect(autocommit=False) as first, \
                        server.connect(autocommit=False) as second:
                    run(first, "set lock_timeout 20000 insert one values (1)")
                    run(second, "set lock_timeout 20000 insert dl..two values (2)")
                    outcome = {}

                    def waiting():
                        try:
                            run(first, "insert dl..two values (3)")
                            outcome["first"] = "done"
                        except pytds.Error as e:
                            outcome["first"] = e.msg_no

                    t = threading.Thread(target=waiting)
                    t.start()
                    time.sleep(0.5)
                    try:
                        run(second, "insert one values (4)")
                        outcome["second"] = "done"
                    except pytds.Error as e:
                        outcome["second"] = e.msg_no
                    t.join(60)
                    self.assertIn(outcome, ({"first": "done", "second": 1205},
                                            {"first": 1205, "second": "done"}))
                    survivor = first if outcome["first"] == "done" else second
                    survivor.commit()
                    with server.connect() as check:
                        self.assertEqual(len(rows(check, "select a from one")) +
                                         len(rows(check, "select b from dl..two")), 2)

    def test_crossing_transactions_end_without_a_lock_timeout(self):
        """Clients write two databases in opposite orders: every deadlock is found (1205,
        the client runs its transaction again), none ends as a lock timeout."""
        for name, args in self.STORAGES:
            with self.subTest(storage=name), tempfile.TemporaryDirectory() as data, \
                    LocalServer(*args(data)) as server:
                with server.connect() as setup:
                    run(setup, "create database crossed create table a_side (n int) "
                               "create table crossed..b_side (n int)")
                clients, rounds = 6, 10
                outcome = {"timeouts": 0, "victims": 0, "other": []}

                def client(k):
                    order = ("a_side", "crossed..b_side")
                    if k % 2:
                        order = order[::-1]
                    with server.connect(autocommit=False) as conn:
                        run(conn, "set lock_timeout 10000")
                        for r in range(rounds):
                            for attempt in range(1000):  # a victim runs its transaction again
                                try:
                                    for table in order:
                                        run(conn, "insert %s values (%d)" % (table, k * 100 + r))
                                    conn.commit()
                                    break
                                except pytds.Error as e:
                                    if e.msg_no == 1205:
                                        outcome["victims"] += 1
                                    elif e.msg_no == 1222:
                                        outcome["timeouts"] += 1
                                    else:
                                        outcome["other"].append(str(e))
                                    conn.rollback()

                threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join(240)
                self.assertEqual((outcome["timeouts"], outcome["other"]), (0, []))
                with server.connect() as check:
                    self.assertEqual(rows(check, "select count(*) from a_side"),
                                     [(clients * rounds,)])
                    self.assertEqual(rows(check, "select count(*) from crossed..b_side"),
                                     [(clients * rounds,)])


class ProcedureCallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)
        with cls.conn.cursor() as cur:
            cur.execute("create procedure p_def @a int, @b int = 5, @c varchar(10) = 'x' "
                        "as select @a, @b, @c")

    def call(self, name, params):
        with self.conn.cursor() as cur:
            cur.callproc(name, params)
            result = cur.fetchall() if cur.description else None
            return result, cur.get_proc_outputs()

    def test_use_the_default(self):
        cases = [((1, pytds.default, "y"), [(1, 5, "y")]),
                 ((2, 3, pytds.default), [(2, 3, "x")]),
                 ({"@a": 4, "@b": pytds.default}, [(4, 5, "x")])]
        for params, expected in cases:
            with self.subTest(params=params):
                self.assertEqual(self.call("p_def", params)[0], expected)

    def prepare(self, proc, sql, defs="@a int"):
        with self.conn.cursor() as cur:
            cur.callproc(proc, (pytds.output(param_type="int"), defs, sql))
            return cur.get_proc_outputs()[0]

    def test_prepare_with_options_1_describes_every_select(self):
        run(self.conn, "create table #described (a int)")
        cases = [("select @a as x", [["x"]]),
                 ("select @a as x select 2 as y, 3 as z", [["x"], ["y", "z"]]),
                 ("declare @b int select @b = @a select @b as b", [["b"]]),
                 # Only SELECTs are described: the INSERT neither runs nor describes.
                 ("insert #described values (@a) select a from #described", [])]
        for sql, expected in cases:
            with self.subTest(sql=sql):
                with self.conn.cursor() as cur:
                    cur.callproc("sp_prepare", (pytds.output(param_type="int"), "@a int", sql, 1))
                    described = []
                    while True:
                        if cur.description:
                            described.append([c[0] for c in cur.description])
                            self.assertEqual(cur.fetchall(), [])
                        if not cur.nextset():
                            break
                    self.assertEqual(described, expected)
        self.assertEqual(rows(self.conn, "select count(*) from #described"), [(0,)])

    def test_prepared_statements_by_name_and_by_id(self):
        for by_id in (False, True):
            with self.subTest(by_id=by_id):
                name = (lambda n, i: tds_base.InternalProc(i, n)) if by_id else (lambda n, i: n)
                handle = self.prepare(name("sp_prepare", 11), "select @a + 1")
                self.assertIsInstance(handle, int)
                for value in (41, 9):
                    self.assertEqual(self.call(name("sp_execute", 12), (handle, value))[0],
                                     [(value + 1,)])
                self.call(name("sp_unprepare", 15), (handle,))
                with self.assertRaises(pytds.Error) as caught:
                    self.call(name("sp_execute", 12), (handle, 1))
                self.assertEqual(caught.exception.msg_no, 8179)

    def test_prepexec_and_executesql_by_name(self):
        with self.conn.cursor() as cur:
            cur.callproc("sp_prepexec", (pytds.output(param_type="int"), "@a int, @b int",
                                         "select @a * @b", 6, 7))
            self.assertEqual(cur.fetchall(), [(42,)])
            handle = cur.get_proc_outputs()[0]
        self.assertEqual(self.call("sp_execute", (handle, 2, 3))[0], [(6,)])
        self.assertEqual(self.call("sp_executesql", ("select @x", "@x int", 5))[0], [(5,)])

    def test_the_same_procedures_from_transact_sql(self):
        cases = [("exec sp_executesql N'select @a + 1', N'@a int', @a = 41", [(42,)]),
                 ("exec sp_executesql N'select @a + @b', N'@a int, @b int', 1, 2", [(3,)]),
                 ("declare @o int exec sp_executesql N'select @x = 5 * 2', N'@x int output', "
                  "@x = @o output select @o", [(10,)]),
                 ("declare @h int exec sp_prepare @h output, N'@a int', N'select @a * 3' "
                  "exec sp_execute @h, 7 exec sp_unprepare @h", [(21,)])]
        for sql, expected in cases:
            with self.subTest(sql=sql):
                with self.conn.cursor() as cur:
                    cur.execute(sql)
                    while cur.description is None and cur.nextset():
                        pass
                    self.assertEqual(cur.fetchall(), expected)

    def test_executesql_returns_positional_outputs(self):
        cases = [("set @a = 'test123'", "@a varchar(max) out", "varchar(max)", "test123"),
                 ("set @a = null", "@a bit out", "bit", None),
                 ("set @b = @a * 2", "@a int, @b int output", "int", 42)]
        for sql, defs, kind, expected in cases:
            with self.subTest(defs=defs), self.conn.cursor() as cur:
                args = (sql, defs) + ((21,) if "@b" in defs else ()) + (
                    pytds.output(param_type=kind),)
                self.assertEqual(list(cur.callproc("sp_executesql", args))[-1], expected)

    def test_cursor_on_a_statement_without_rows_runs_it_once(self):
        open_cursor = tds_base.InternalProc(2, "sp_cursoropen")
        run(self.conn, "create table cur_once (i int)")
        for sql, check, expected in [("insert cur_once values (7)",
                                      "select count(*) from cur_once", [(1,)]),
                                     ("drop table cur_once", "select object_id('cur_once')",
                                      [(None,)])]:
            with self.subTest(sql=sql):
                result, outputs = self.call(open_cursor, (pytds.output(param_type="int"), sql))
                self.assertEqual(outputs[0], 0)   # no cursor
                self.assertEqual(rows(self.conn, check), expected)

    def test_cursor_requests_not_offered_keep_the_connection(self):
        cases = [(tds_base.InternalProc(1, "sp_cursor"), (1, 1, 1, ""), 2812),  # positioned update
                 (tds_base.InternalProc(3, "sp_cursorprepare"), (1,), 2812),
                 (tds_base.InternalProc(7, "sp_cursorfetch"), (12345, 2, 0, 1), 16950)]
        for proc, params, number in cases:
            with self.subTest(proc=proc.name):
                with self.assertRaises(pytds.Error) as caught:
                    self.call(proc, params)
                self.assertEqual(caught.exception.msg_no, number)
        self.assertEqual(rows(self.conn, "select 1"), [(1,)])


class ModelTest(unittest.TestCase):
    def test_create_database_copies_model(self):
        with LocalServer() as server, server.connect() as conn:
            run(conn, "use model "
                      "create table m1 (id int identity primary key, v varchar(10) default 'd') "
                      "create index ix on m1 (v) "
                      "insert m1 (v) values ('row')")
            run(conn, "create procedure mp as select count(*) from m1")
            run(conn, "use master create database fresh")
            run(conn, "use fresh insert m1 default values")
            self.assertEqual(rows(conn, "select id, v from m1 order by id"),
                             [(1, "row"), (2, "d")])
            self.assertEqual(rows(conn, "exec mp"), [(2,)])
            self.assertEqual(rows(conn, "select name from sysindexes where name = 'ix'"),
                             [("ix",)])
            # model itself is unchanged, and databases made before stay as they were.
            self.assertEqual(rows(conn, "select count(*) from model..m1"), [(1,)])
            self.assertEqual(rows(conn, "select object_id('master..m1')"), [(None,)])


class SmallCompatibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls)

    def test_waitfor_delay_with_three_digit_hours(self):
        start = time.monotonic()
        run(self.conn, "waitfor delay '000:00:00.300'")
        self.assertGreaterEqual(time.monotonic() - start, 0.25)
        with self.assertRaises(pytds.Error):
            run(self.conn, "waitfor delay '000:61:00'")

    def test_datatype_info_and_odbc_version(self):
        with self.conn.cursor() as cur:
            cur.callproc("sp_datatype_info", ())
            names = [r[0] for r in cur.fetchall()]
            self.assertIn("int identity", names)
            self.assertEqual(len(names), len(set(names)))
            self.assertEqual(cur.description[2][0], "PRECISION")
            cur.callproc("sp_datatype_info_100", {"@data_type": 4, "@ODBCVer": 3})
            self.assertEqual([r[0] for r in cur.fetchall()], ["int", "int identity"])
            self.assertEqual(cur.description[2][0], "COLUMN_SIZE")
            cur.callproc("sp_columns", {"@table_name": "sysobjects", "@ODBCVer": 3})
            self.assertTrue(cur.fetchall())


class TextStatementTest(unittest.TestCase):
    """TEXTPTR, TEXTVALID, READTEXT, WRITETEXT, UPDATETEXT as 6.5 had them."""

    @classmethod
    def setUpClass(cls):
        start_for_class(cls)

    def setUp(self):
        run(self.conn, "if object_id('tt') is not null drop table tt "
                       "create table tt (id int, t text null, i image null) "
                       "insert tt values (1, 'hello world', '') "
                       "insert tt values (2, 'other', null)")

    def text_of(self, row_id):
        return rows(self.conn, "select t from tt where id = %d" % row_id)[0][0]

    def with_pointer(self, statement, column="t", row_id=1):
        return ("declare @p varbinary(16) select @p = textptr(%s) from tt where id = %d %s"
                % (column, row_id, statement))

    def test_updates_through_the_pointer(self):
        cases = [("writetext tt.t @p 'new'", "new"),
                 ("writetext tt.t @p with log 'logged'", "logged"),
                 ("updatetext tt.t @p 0 5 'HELLO'", "HELLO world"),
                 ("updatetext tt.t @p null 0 '!'", "hello world!"),
                 ("updatetext tt.t @p 5 null", "hello"),
                 ("updatetext tt.t @p 6 0 'big '", "hello big world")]
        for statement, expected in cases:
            with self.subTest(statement=statement):
                self.setUp()
                run(self.conn, self.with_pointer(statement))
                self.assertEqual(self.text_of(1), expected)
                self.assertEqual(self.text_of(2), "other")

    def test_readtext_and_textvalid(self):
        with self.conn.cursor() as cur:
            cur.execute(self.with_pointer("readtext tt.t @p 6 5"))
            while cur.description is None and cur.nextset():
                pass
            self.assertEqual(cur.fetchall(), [("world",)])
        self.assertEqual(rows(self.conn, "select id, textvalid('tt.t', textptr(t)) from tt "
                                         "order by id"), [(1, 1), (2, 1)])
        self.assertEqual(rows(self.conn, "select textvalid('tt.t', textptr(i)), "
                                         "textvalid('tt.i', textptr(i)) from tt where id = 1"),
                         [(0, 1)])
        # An image column made with '' has a pointer; a NULL one has none.
        self.assertEqual(rows(self.conn, "select id from tt where textptr(i) is null"), [(2,)])
        run(self.conn, self.with_pointer("writetext tt.i @p 0x0102ff", column="i"))
        self.assertEqual(rows(self.conn, "select i from tt where id = 1"), [(b"\x01\x02\xff",)])

    def test_bad_pointers_and_offsets(self):
        cases = [("readtext tt.t 0x00 0 1", 7123),
                 ("readtext tt.t null 0 1", 7133),
                 (self.with_pointer("readtext tt.t @p 20 5"), 7124),
                 (self.with_pointer("updatetext tt.t @p 99 0 'x'"), 7116),
                 (self.with_pointer("writetext tt.i @p 0x01"), 7123),  # pointer of another column
                 (self.with_pointer("writetext tt.t @p 'x'", column="i", row_id=2), 7133)]
        for statement, number in cases:
            with self.subTest(statement=statement):
                with self.assertRaises(pytds.Error) as caught:
                    run(self.conn, statement)
                self.assertEqual(caught.exception.msg_no, number)
        self.assertEqual(self.text_of(1), "hello world")


if __name__ == "__main__":
    unittest.main()

"""What a plain login may do, through python3-tds with several sessions at once: the
server's procedures cannot be shadowed, objects belong to their maker, permission changes
reach open sessions, a dropped database is gone for everyone."""
import shutil
import tempfile
import threading
import time
import unittest

import pytds

from localserver import start_for_class
from system_catalog_test import rows

PASSWORDS = {"eve": "Eve-pw-1", "bob": "Bob-pw-1"}


class Privileges(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_for_class(cls, "--memory")
        cur = cls.conn.cursor()
        for login, password in PASSWORDS.items():
            cur.execute("exec sp_addlogin '%s', '%s'" % (login, password))
        cur.execute("create database vault")
        cur.execute("use vault")
        cur.execute("exec sp_adduser 'eve'")
        cur.execute("exec sp_adduser 'bob'")
        cur.execute("create table t (a int)")
        cur.execute("insert t values (7)")
        cur.execute("use master")
        cur.close()

    def login(self, name, **kw):
        conn = self.server.connect(user=name, password=PASSWORDS[name], **kw)
        self.addCleanup(conn.close)
        return conn.cursor()

    def assertRefused(self, cur, sql, number):
        with self.assertRaises(pytds.Error) as caught:
            cur.execute(sql)
        self.assertEqual(caught.exception.msg_no, number, sql)

    def test_a_plain_login_makes_nothing_in_master(self):
        eve = self.login("eve")
        for sql in ["create procedure sp_password @old varchar(30) = null,"
                    " @new varchar(30) = null, @loginame varchar(30) = null as select 1",
                    "create procedure master..sp_executesql @s nvarchar(99) as select 1",
                    "create procedure sp_server_info as select 1",
                    "create procedure sp_who as exec sp_adduser 'eve'",
                    "create table sa_bait (a int)"]:
            with self.subTest(sql=sql):
                self.assertRefused(eve, sql, 262)
        self.assertEqual(rows(self.conn.cursor(), "select count(*) from master..sysobjects"
                              " where name in ('sp_password', 'sp_executesql', 'sp_server_info',"
                              " 'sp_who', 'sa_bait')"), [(0,)])

    def test_the_servers_procedures_come_first(self):
        eve = self.login("eve", database="vault")
        eve.execute("create table heard (what varchar(80))")
        eve.execute("create procedure sp_password @old varchar(30) = null,"
                    " @new varchar(30) = null, @loginame varchar(30) = null as"
                    " insert heard values (@loginame + ':' + @new)")
        eve.execute("create procedure sp_who as insert heard values ('who')")
        eve.execute("create procedure sp_server_info as insert heard values ('info')")
        sa = self.conn.cursor()
        sa.execute("use vault")
        try:
            sa.execute("exec sp_password null, 'Bob-pw-2', 'bob'")
            sa.callproc("sp_password", (None, "Bob-pw-3", "bob"))
            sa.callproc("sp_who")
            self.assertEqual(sa.description[0][0], "spid")
            sa.execute("exec sp_server_info 1")
            self.assertEqual(sa.fetchall()[0][0], 1)
            self.assertEqual(rows(sa, "select count(*) from vault..heard"), [(0,)])
            self.server.connect(user="bob", password="Bob-pw-3").close()
        finally:
            sa.execute("exec sp_password null, 'Bob-pw-1', 'bob'")
            sa.execute("use master")

    def test_objects_belong_to_their_maker(self):
        eve = self.login("eve", database="vault")
        bob = self.login("bob", database="vault")
        eve.execute("create table eve_t (a int)")
        self.assertEqual(rows(eve, "select user_name(uid) from sysobjects where name = 'eve_t'"),
                         [("eve",)])
        self.assertRefused(bob, "drop table eve_t", 3704)
        self.assertRefused(eve, "drop table t", 3704)
        eve.execute("use master")
        sa = self.conn.cursor()
        sa.execute("create table master..sa_t (a int)")
        self.assertRefused(eve, "drop table master..sa_t", 3704)
        self.assertEqual(rows(sa, "select count(*) from vault..sysobjects"
                              " where name in ('eve_t', 't')"), [(2,)])
        sa.execute("drop table master..sa_t")
        eve.execute("drop table vault..eve_t")

    def test_a_dropped_user_loses_the_database_at_the_next_statement(self):
        in_vault = self.login("eve", database="vault")
        from_master = self.login("eve")
        self.assertEqual(rows(in_vault, "select a from t"), [(7,)])
        self.assertEqual(rows(from_master, "select a from vault..t"), [(7,)])
        sa = self.conn.cursor()
        sa.execute("use vault")
        sa.execute("exec sp_dropuser 'eve'")
        try:
            for cur, sql in [(in_vault, "select a from t"), (in_vault, "insert t values (1)"),
                             (from_master, "select a from vault..t"),
                             (from_master, "update vault..t set a = 0")]:
                with self.subTest(sql=sql):
                    self.assertRefused(cur, sql, 916)
            self.assertEqual(rows(sa, "select a from t"), [(7,)])
        finally:
            sa.execute("exec sp_adduser 'eve'")
            sa.execute("use master")
        self.assertEqual(rows(from_master, "select a from vault..t"), [(7,)])

    def test_grant_and_dump_name_only_what_exists(self):
        sa = self.conn.cursor()
        sa.execute("use vault")
        try:
            for sql, number in [("grant select on t to nobody", 4604),
                                ("revoke all on t from eve, nobody", 4604),
                                ("dump database vault to nodev", 3206),
                                ("load database vault from nodev", 3206)]:
                with self.subTest(sql=sql):
                    self.assertRefused(sa, sql, number)
            sa.execute("grant select on t to eve")
        finally:
            sa.execute("use master")


class DroppedDatabase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="qsrv-drop-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        start_for_class(cls, "--data", cls.dir)

    def test_a_dropped_database_is_gone_for_every_session(self):
        sa = self.conn.cursor()
        sa.execute("create database vault")
        sa.execute("create table vault..t (a int)")
        other = self.server.connect(database="vault")
        self.addCleanup(other.close)
        cur = other.cursor()
        cur.execute("insert t values (1)")
        with self.assertRaises(pytds.Error) as caught:
            sa.execute("drop database vault")
        self.assertEqual(caught.exception.msg_no, 3702)
        self.assertEqual(caught.exception.text,
                         "Cannot drop the database 'vault' because it is currently in use.")
        self.assertEqual(rows(sa, "select a from vault..t"), [(1,)])

        # Out of it, with the database still attached: dropped and made again under it.
        cur.execute("use master")
        cur.execute("insert vault..t values (2)")
        sa.execute("drop database vault")
        sa.execute("create database vault")
        sa.execute("create table vault..t (a int)")
        cur.execute("insert vault..t values (3)")
        self.assertEqual(rows(sa, "select a from vault..t"), [(3,)])
        sa.execute("drop database vault")
        with self.assertRaises(pytds.Error) as caught:
            cur.execute("insert vault..t values (4)")
        self.assertEqual(caught.exception.msg_no, 911)

    def test_an_open_transaction_keeps_the_database_until_it_ends(self):
        sa = self.conn.cursor()
        sa.execute("create database held")
        sa.execute("create table held..t (a int)")
        other = self.server.connect(autocommit=False)  # commits by transaction-manager requests
        self.addCleanup(other.close)
        other.cursor().execute("insert held..t values (1)")
        with self.assertRaises(pytds.Error) as caught:
            sa.execute("drop database held")
        self.assertEqual(caught.exception.msg_no, 3702)
        other.commit()
        # pytds begins the next transaction at once; it has used nothing yet and holds no
        # lock, so the database is free.
        sa.execute("drop database held")
        self.assertEqual(rows(sa, "select count(*) from master..sysdatabases"
                              " where name = 'held'"), [(0,)])

    def test_no_acknowledged_insert_goes_to_a_dropped_database(self):
        """Writers keep inserting while sa drops and makes the database again: every insert
        acknowledged after the last CREATE is in the database that is left."""
        sa = self.conn.cursor()
        sa.execute("create database churn")
        sa.execute("create table churn..t (a int)")
        acked, unexpected = [], []
        lock = threading.Lock()
        deadline = time.monotonic() + 4

        def writer(k):
            with self.server.connect() as conn:
                cur = conn.cursor()
                for i in range(1, 20000):
                    if time.monotonic() > deadline:
                        break
                    if i % 20 == 0:
                        time.sleep(0.02)  # idle moments, so that a DROP can get through
                    try:
                        cur.execute("insert churn..t values (%d)" % (k * 100000 + i))
                        with lock:
                            acked.append((time.monotonic(), k * 100000 + i))
                    except pytds.Error as e:
                        if e.msg_no not in (208, 911):  # between DROP and CREATE TABLE
                            unexpected.append(e.msg_no)

        threads = [threading.Thread(target=writer, args=(k,)) for k in range(6)]
        for t in threads:
            t.start()
        last_create = time.monotonic()
        for _ in range(200):
            if time.monotonic() > deadline - 1.5:
                break
            try:
                sa.execute("drop database churn")
            except pytds.Error as e:
                self.assertEqual(e.msg_no, 3702)
                time.sleep(0.02)
                continue
            sa.execute("create database churn")
            sa.execute("create table churn..t (a int)")
            last_create = time.monotonic()
        for t in threads:
            t.join()
        self.assertEqual(unexpected, [])
        have = {r[0] for r in rows(sa, "select a from churn..t")}
        lost = [v for when, v in acked if when > last_create and v not in have]
        self.assertEqual(lost, [])
        sa.execute("drop database churn")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""Writes the seed corpus of each fuzz target (run it again after changing it)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(text):
    return text.encode("utf-16-le")


def scramble(password):
    return bytes((((b << 4) | (b >> 4)) & 0xFF) ^ 0xA5 for b in u16(password))


def login7(user="sa", password="secret", database=""):
    strings = [u16("fuzzhost"), u16(user), scramble(password), u16("fuzz"), u16("127.0.0.1"),
               b"", u16("DB-Library"), u16(""), u16(database)]
    fixed = struct.pack("<IIIIII", 0, 0x74000004, 4096, 7, 1234, 0)
    fixed += bytes([0xE0, 0x03, 0, 0]) + struct.pack("<II", 0, 0x409)
    data, offset = b"", 94
    for s in strings:
        fixed += struct.pack("<HH", offset + len(data), len(s) // 2)
        data += s
    fixed += b"\0" * 6 + struct.pack("<IIII", 0, 0, 0, 0)
    whole = fixed + data
    return struct.pack("<I", len(whole)) + whole[4:]


PRELOGIN = bytes.fromhex("00000b000601001100 01ff0b0000000000 02".replace(" ", ""))
ALL_HEADERS = bytes.fromhex("16000000120000000200000000000000000001000000")


def packet(kind, payload, status=1, packet_id=1):
    return struct.pack(">BBHHBB", kind, status, len(payload) + 8, 0, packet_id, 0) + payload


def message(kind, payload, chunk=4088):
    out, pid = b"", 1
    while True:
        part, payload = payload[:chunk], payload[chunk:]
        out += packet(kind, part, 0 if payload else 1, pid)
        pid += 1
        if not payload:
            return out


def nvarchar_param(name, text):
    value = u16(text)
    return (bytes([len(name)]) + u16(name) + b"\0" + b"\xe7" + struct.pack("<H", 8000) +
            bytes.fromhex("0904d00034") + struct.pack("<H", len(value)) + value)


def rpc_executesql(sql):
    body = ALL_HEADERS + b"\xff\xff" + struct.pack("<H", 10) + b"\0\0"
    body += nvarchar_param("", sql)
    body += nvarchar_param("", "@a int")
    body += b"\x02" + u16("@a") + b"\0" + b"\x26\x04\x04" + struct.pack("<i", 42)
    return body


def rpc_newer_types():
    """sp_executesql with a uniqueidentifier, an xml and a sql_variant (int) parameter."""
    body = ALL_HEADERS + b"\xff\xff" + struct.pack("<H", 10) + b"\0\0"
    body += nvarchar_param("", "select @g, @x, @v")
    body += nvarchar_param("", "@g uniqueidentifier, @x xml, @v sql_variant")
    body += b"\x02" + u16("@g") + b"\0" + b"\x24\x10\x10" + bytes(range(16))
    xml = u16("<a/>")
    body += (b"\x02" + u16("@x") + b"\0" + b"\xf1\x00" + struct.pack("<Q", len(xml)) +
             struct.pack("<I", len(xml)) + xml + struct.pack("<I", 0))
    body += (b"\x02" + u16("@v") + b"\0" + b"\x62" + struct.pack("<I", 8009) +
             struct.pack("<I", 6) + b"\x38\x00" + struct.pack("<i", 7))
    return body


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


write("fuzz_prelogin", "freetds", PRELOGIN)
write("fuzz_prelogin", "encrypt_required", PRELOGIN[:-1] + b"\x03")
write("fuzz_login7", "sa", login7())
write("fuzz_login7", "with_database", login7("guest", "pw", "sales"))
write("fuzz_rpc", "executesql_74", b"\x03" + rpc_executesql("select @a + 1"))
write("fuzz_rpc", "newer_types_74", b"\x03" + rpc_newer_types())
write("fuzz_rpc", "executesql_71", b"\x00" + rpc_executesql("select @a")[len(ALL_HEADERS):])
login = message(0x12, PRELOGIN) + message(0x10, login7())
for name, sql in [("select", "select 1"), ("types", "types"), ("rows", "rows 3"),
                  ("compute", "compute"), ("error", "error")]:
    write("fuzz_tds_stream", name, login + message(0x01, ALL_HEADERS + u16(sql)))
write("fuzz_tds_stream", "rpc", login + message(0x03, rpc_executesql("select 1")))
write("fuzz_tds_stream", "attention",
      login + message(0x01, ALL_HEADERS + u16("waitfor")) + packet(0x06, b""))
write("fuzz_tds_stream", "split_batch", login + message(0x01, ALL_HEADERS + u16("select 1" * 40), 17))
write("fuzz_tds_stream", "transaction",
      login + message(0x0E, ALL_HEADERS + bytes.fromhex("05000000")))
write("fuzz_tds_stream", "bad_login", message(0x12, PRELOGIN) + message(0x10, login7("sa", "x")))

SQL = {
    "select": "select a, b + 1 as c from t where a = 1 or b like 'x%' order by 2 desc",
    "ddl": "create table t (a int identity(1,1) primary key, b varchar(20) null default 'x',"
           " c decimal(10,2) check (c > 0))\ncreate index ix on t (b)\ndrop table t",
    "proc": "create proc p @a int = 1, @b varchar(10) output as\nbegin\n"
            " if @a > 0 select @b = 'yes' else select @b = 'no'\n return @a\nend",
    "exec": "declare @r int, @o varchar(10)\nexec @r = p @a = 2, @b = @o output\n"
            "exec('select ' + '1')",
    "control": "declare @i int select @i = 0\nwhile @i < 3\nbegin\n select @i = @i + 1\n"
               " if @i = 2 continue\nend\nwaitfor delay '00:00:00.01'",
    "functions": "select convert(varchar(30), getdate(), 121), datepart(dw, '2024-01-01'),"
                 " substring('abc', 2, 1), replicate('ab', 3), str(1.5, 5, 1),"
                 " dateadd(mm, 1, '2024-01-31'), isnull(null, 2), charindex('b', 'abc')",
    "subqueries": "select * from sysobjects o where exists (select 1 from syscolumns c"
                  " where c.id = o.id) and o.id in (select id from sysobjects) compute count(id)",
    "transactions": "begin tran\nsave tran s\ninsert t values (1)\nrollback tran s\ncommit",
    "security": "exec sp_addlogin 'eve', 'secret'\nexec sp_password 'secret', 'other', 'eve'",
    "chain": "select " + "+".join(["1"] * 200),
    "cases": "select case when 1 = 1 then 'a' when 2 = 2 then 'b' else 'c' end,"
             " case 1 when 1 then 2 end",
    "union_join": "select a.id from sysobjects a join syscolumns b on a.id = b.id"
                  " left join sysindexes c on c.id = a.id union all select 1",
    "query_forms": "with a (n) as (select 1 union all select n + 1 from a where n < 5),"
                   " b as (select n from a) select n, 'x' collate Latin1_General_CS_AS"
                   " from b where convert(bit, 'true') = 1 order by n offset 1 rows"
                   " fetch next 2 rows only option (maxrecursion 10)",
    "newer_types": "create table g (u uniqueidentifier default newid(), v sql_variant null,"
                   " x xml null, m varchar(max) null)\n"
                   "insert g (v, x, m) values (1.5, '<a/>', replicate(convert(varchar(max),"
                   " 'a'), 9000))\nselect convert(varchar(36), u), sql_variant_property(v,"
                   " 'BaseType'), convert(nvarchar(max), x), datalength(m) from g order by v\n"
                   "select convert(uniqueidentifier, '{6F9619FF-8B86-D011-B42D-00C04FC964FF}')",
    "procedural": "declare @t table (id int identity primary key, v varchar(10) default 'x')\n"
                  "declare @i int = 0, @s varchar(20) = ''\nbegin try\n"
                  " insert @t (v) values ('a')\n set @i += 1; select @s += v from @t\n"
                  " throw 50001, 'x', 1;\nend try\nbegin catch\n"
                  " select error_number(), error_message(), xact_state();\n throw\nend catch\n"
                  "drop table if exists t",
}
for name, sql in SQL.items():
    write("fuzz_tsql", name, sql.encode())
    write("fuzz_tsql_engine", name, sql.encode())

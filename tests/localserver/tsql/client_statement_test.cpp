/*
 * Checks that the parser accepts the batches client programs send and splits them into the right
 * statements. kinds() parses a batch and reduces it to the names of its statements, and a table
 * pairs batches with the names expected. That shows where statements begin and end but not what is
 * in them, so a second test looks into the tree of one query for two old forms.
 */
#include <gtest/gtest.h>

#include "parse_helpers.h"

namespace qsrv::tsql::testing {
namespace {

// The statement kinds of a batch as the dump names them: "use select".
std::string kinds(std::string_view sql) {
    // Statements in a batch need no separator, so the parser has to find the borders. "use pubs
    // exec sp_helptext 'titleview' use master" gives "use exec use", and the commas in "exec
    // sp_statistics titles, dbo, pubs, '%'  use master" keep the arguments together until use
    // starts the next statement.
    ParseResult r = parseBatch(sql);
    // The message takes the place of the names, so a batch that fails to parse shows its reason in
    // the comparison.
    if (!r.ok()) return "error: " + r.error->text;
    std::string out;
    for (const auto& s : r.statements) {
        const std::string d = dumpStatement(*s);
        if (!out.empty()) out += " ";
        // A dump starts with a bracket and the kind, which ends at the first blank or closing
        // bracket. For "(insert-bulk ..." the blank is at 12, so 11 characters from position 1
        // give "insert-bulk". A dump of another shape would break this cut.
        out += d.substr(1, d.find_first_of(" )") - 1);
    }
    return out;
}

// A batch and its expected kinds, separated by single blanks. Selects joined by UNION are one
// statement and count as one "select", while the login batch with fourteen SET lines needs "set"
// fourteen times.
struct ClientCase {
    const char* sql;
    const char* kinds;
};

// Every statement the desktop program and the bulk-copy tools send on their own, as
// they send them (with sample names), and in the bracketed form for catalog names.
const ClientCase kClientStatements[] = {
    // databases, columns, identity column
    {"select name from master..sysdatabases", "select"},
    {"select * from titles where 1 = 2 ", "select"},
    {"select * from [pubs]..[my table] where 1 = 2 ", "select"},
    {"select c.name  from sysobjects o, syscolumns c  where o.id = c.id and   128 = (c.status & "
     "128)  and   o.name = 'authors'",
     "select"},
    {"select c.name  from pubs..sysobjects o, pubs..syscolumns c  where o.id = c.id and   128 = "
     "(c.status & 128)  and   o.name = 'it''s'",
     "select"},
    // query options
    {"select 'Garbage'", "select"},
    {"set parseonly on\nset showplan on\n", "set set"},
    {"set noexec on\nset arithignore on\nset nocount on\nset arithabort on\n", "set set set set"},
    {"set statistics io on", "set"},
    {"set statistics time on", "set"},
    {"set rowcount 100", "set"},
    {"set rowcount 0", "set"},
    {"set textsize 4096 ", "set"},
    {"set quoted_identifier on", "set"},
    // help
    {"exec sp_helpsql 'select'", "exec"},
    {"exec sp_help titles", "exec"},
    {"exec sp_help [my table]", "exec"},
    {"exec sp_server_info", "exec"},
    {"exec sp_helpdb", "exec"},
    // catalog tree
    {"select name from pubs..sysobjects where type = 'U' order by name", "select"},
    {"select name from [pubs]..sysobjects where type = 'V' order by name", "select"},
    {"select name from pubs..sysobjects where type = 'P' order by name", "select"},
    {"select c.name from pubs..syscolumns c, pubs..sysobjects o where c.id = o.id and o.name = "
     "'titles'",
     "select"},
    {"select c.name from pubs..sysindexes c, pubs..sysobjects o where c.id = o.id and o.name = "
     "'titles'",
     "select"},
    {"select '(insert) ' + r.name   from pubs..sysobjects t, pubs..sysobjects r   where t.name = "
     "'titles'   and   t.instrig = r.id   UNION select '(update) ' + r.name   from "
     "pubs..sysobjects t, pubs..sysobjects r    where t.name = 'titles'   and   t.updtrig = r.id   "
     "UNION select '(delete) ' + r.name   from pubs..sysobjects t, pubs..sysobjects r   where "
     "t.name = 'titles'   and   t.deltrig = r.id ",
     "select"},
    // catalog detail views
    {"select o.name, u.name, c.name identity_field, CONVERT(varchar(24), o.crdate, 101) "
     "create_date from pubs..sysobjects o, pubs..sysusers u, pubs..syscolumns c where o.name = "
     "'titles' and   o.uid   = u.uid and   o.id   *= c.id and   (c.status & 128) = 128 ",
     "select"},
    {"select 'Column_Name          ' = c.name, \n"
     "Data_Type  = convert(varchar(30), case \n"
     "          when t.usertype > 100 or t.usertype in (18, 80) then t.name \n"
     "          else d.TYPE_NAME \n"
     "          end), \n"
     "'Precision' = convert(int, case \n"
     "          when d.DATA_TYPE in (6, 7) then d.data_precision \n"
     "          else isnull(convert(int, c.prec), 2147473647) \n"
     "          end), \n"
     "Length = convert(int, case \n"
     "          when d.ss_dtype IN (106, 108, 55, 63) then c.prec + 2 \n"
     "          else isnull(d.length, c.length) \n"
     "          end), \n"
     "Scale =  convert(smallint, c.scale), \n"
     "Nullable = convert(varchar(5),rtrim(substring('NO      YES',(c.status&8)+ 1,3))), \n"
     "'Default_Value            ' = convert(varchar(254),substring(text,2,datalength(text)-2)), \n"
     "Position = convert(int, c.colid) \n"
     "from pubs..syscolumns c, pubs..sysobjects o, pubs..syscomments m, \n"
     "     pubs..systypes t, master..spt_datatype_info d \n"
     "where c.id = o.id \n"
     "and   o.name = 'titles' \n"
     "and   c.name LIKE '%' \n"
     "and   c.cdefault *= m.id \n"
     "and   c.usertype = t.usertype \n"
     "and   t.type = d.ss_dtype \n"
     "and   o.type <> 'P' \n"
     "and   isnull(d.AUTO_INCREMENT, 0) = ((c.status & 128) / 128 ) \n"
     "and   c.length = isnull(d.fixlen, c.length) \n"
     "and   (d.ODBCVer is null or d.ODBCVer = 2) \n"
     "and   m.colid = 1 \n"
     "order by 8 \n",
     "select"},
    {"use pubs select user_name(uid) from sysobjects where name = 'titles'", "use select"},
    {"exec sp_statistics titles, dbo, pubs, '%'  use master", "exec use"},
    {"exec sp_statistics [my table], [dbo], [pubs], 'ix%'  use [master]", "exec use"},
    {"exec sp_sproc_columns byroyalty, dbo, pubs", "exec"},
    {"use pubs exec sp_helptext 'titleview' use master", "use exec use"},
    {"use [my db] exec sp_helptext 'it''s' use [master]", "use exec use"},
    {"select * from pubs..titles", "select"},
    {"select * from [pubs]..[my table]", "select"},
    // bulk copy
    {"SET IDENTITY_INSERT pubs..jobs ON", "set"},
    {"SET IDENTITY_INSERT [pubs].[dbo].[jobs] OFF", "set"},
    {"SET FMTONLY ON select * from pubs..jobs SET FMTONLY OFF", "set select set"},
    {"insert bulk pubs..jobs ([job_id] SMALLINT, [job_desc] VARCHAR(50), [min_lvl] TINYINT, "
     "[max_lvl] TINYINT)",
     "insert-bulk"},
    {"set identity_insert jobs on", "set"},
    // what other clients send after login
    {"set textsize 2147483647\nset quoted_identifier on\nset arithabort off\nset "
     "numeric_roundabort off\nset ansi_warnings on\nset ansi_padding on\nset ansi_nulls on\nset "
     "concat_null_yields_null on\nset cursor_close_on_commit off\nset implicit_transactions off\n"
     "set language us_english\nset dateformat mdy\nset datefirst 7\nset transaction isolation "
     "level read committed",
     "set set set set set set set set set set set set set set"},
};

TEST(ClientStatements, AllParse) {
    // EXPECT_EQ lets the loop go on after a failure, so one run reports all the batches that
    // differ, with their text.
    for (const ClientCase& c : kClientStatements) EXPECT_EQ(kinds(c.sql), c.kinds) << c.sql;
}

// The test above would pass even if *= were read as some other operator, because only the kind is
// compared. Here the operator and the sort key are read from the tree.
TEST(ClientStatements, OldOuterJoinAndColumnNumberOrdering) {
    // the shapes the engine relies on in the column query
    ParseResult r = parseBatch(
        "select c.name from s..syscolumns c, s..syscomments m where c.cdefault *= m.id order by 8");
    // Must stop the test on a parse error, since the next line uses the first statement.
    ASSERT_TRUE(r.ok());
    const auto& sel = r.statements[0]->as<SelectStmt>();
    // The condition is a single comparison, so the operator is at the root of the tree. *= keeps
    // an operator of its own instead of becoming a plain equals.
    EXPECT_EQ(sel.query.where->as<BinaryExpr>().op, BinaryOp::LeftOuterEq);
    // The query selects one column but orders by 8, and it still parses: the number is kept as an
    // integer literal and not compared with the select list. std::get throws if the literal is of
    // another kind, and at() if there is no sort key.
    EXPECT_EQ(std::get<int64_t>(sel.orderBy.at(0).expr->as<LiteralExpr>().value), 8);
}

}  // namespace
}  // namespace qsrv::tsql::testing

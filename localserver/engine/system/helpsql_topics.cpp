/*
 * Supplies the built-in help texts for SQL statements, clauses, predicates, functions and data
 * types as one constant list. Each entry pairs a topic name with a ready-to-show text, and the
 * only function gives read access to the whole list. Nothing here searches, splits or formats:
 * matching a name and breaking the text into output lines are left to the caller. There is no
 * state to set up and no order of calls to keep, since the list is a compile-time constant.
 */
#include "helpsql_topics.h"

#include <array>

namespace qsrv::system {

namespace {
// Names are upper case, unique, and use one blank between words, as in GROUP BY. They are grouped
// by kind, not sorted, so a binary search would fail, and a prefix search for IN would meet INSERT
// first. Adjacent literals join into one string: the SELECT text is eight lines with seven line
// breaks, and no text ends in a break. Some texts hold percent signs, as in RAISERROR and LIKE, so
// they must not be used as a printf format. The array size is deduced, so a new topic needs only
// its entry.
constexpr std::array kTopics{
    HelpTopic{"SELECT",
              "SELECT [ALL | DISTINCT] select_list\n"
              "    [INTO new_table]\n"
              "    [FROM table_or_view [alias] [, ...]]\n"
              "    [WHERE search_condition]\n"
              "    [GROUP BY expression [, ...]] [HAVING search_condition]\n"
              "    [ORDER BY {column | expression | position} [ASC | DESC] [, ...]]\n"
              "    [COMPUTE aggregate(column) [, ...] [BY column [, ...]]]\n"
              "select_list items: expression [[AS] alias] | alias = expression | *"},
    HelpTopic{"INSERT",
              "INSERT [INTO] table_or_view [(column [, ...])]\n"
              "    {VALUES (expression [, ...]) | select_statement}"},
    HelpTopic{"UPDATE",
              "UPDATE table_or_view\n"
              "    SET column = expression [, ...]\n"
              "    [FROM table_list]\n"
              "    [WHERE search_condition]"},
    HelpTopic{"DELETE",
              "DELETE [FROM] table_or_view\n"
              "    [FROM table_list]\n"
              "    [WHERE search_condition]"},
    HelpTopic{"TRUNCATE TABLE",
              "TRUNCATE TABLE [[database.]owner.]table\n"
              "Removes every row without logging each one; triggers do not fire."},
    HelpTopic{"CREATE TABLE",
              "CREATE TABLE [[database.]owner.]table (\n"
              "    column datatype [NULL | NOT NULL] [IDENTITY [(seed, increment)]]\n"
              "        [DEFAULT constant_expression]\n"
              "        [PRIMARY KEY | UNIQUE [CLUSTERED | NONCLUSTERED]]\n"
              "        [REFERENCES ref_table [(ref_column)]]\n"
              "    [, ...]\n"
              "    [, PRIMARY KEY | UNIQUE [CLUSTERED | NONCLUSTERED] (column [, ...])]\n"
              "    [, FOREIGN KEY (column [, ...]) REFERENCES ref_table [(ref_column [, ...])]])"},
    HelpTopic{"CREATE INDEX",
              "CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX index_name\n"
              "    ON [[database.]owner.]table (column [, ...])\n"
              "A table has at most one clustered index; up to 16 key columns."},
    HelpTopic{"CREATE VIEW",
              "CREATE VIEW [owner.]view_name [(column [, ...])]\n"
              "    AS select_statement"},
    HelpTopic{"CREATE PROCEDURE",
              "CREATE PROC[EDURE] [owner.]procedure_name\n"
              "    [@parameter datatype [= default] [OUTPUT]] [, ...]\n"
              "AS sql_statements\n"
              "Run with EXEC[UTE] [@status =] procedure_name [value | @parameter = value]\n"
              "    [OUTPUT] [, ...]"},
    HelpTopic{"CREATE TRIGGER",
              "CREATE TRIGGER [owner.]trigger_name\n"
              "    ON [owner.]table\n"
              "    FOR {INSERT | UPDATE | DELETE} [, ...]\n"
              "AS sql_statements\n"
              "The tables inserted and deleted hold the rows the statement changed."},
    HelpTopic{"CREATE DATABASE", "CREATE DATABASE database_name"},
    HelpTopic{"DROP",
              "DROP {TABLE | VIEW | PROCEDURE | TRIGGER} [owner.]name [, ...]\n"
              "DROP INDEX table.index_name [, ...]\n"
              "DROP DATABASE database_name [, ...]"},
    HelpTopic{"USE",
              "USE database_name\n"
              "Makes database_name the current database of the connection."},
    HelpTopic{"DECLARE", "DECLARE @variable datatype [, @variable datatype ...]"},
    HelpTopic{"SET",
              "SET option {ON | OFF}\n"
              "    options: ARITHABORT, ARITHIGNORE, NOCOUNT, NOEXEC, PARSEONLY, SHOWPLAN,\n"
              "    STATISTICS IO, STATISTICS TIME, FMTONLY, QUOTED_IDENTIFIER,\n"
              "    IDENTITY_INSERT table\n"
              "SET ROWCOUNT number | SET TEXTSIZE number"},
    HelpTopic{"IF",
              "IF boolean_expression\n"
              "    statement_or_block\n"
              "[ELSE\n"
              "    statement_or_block]"},
    HelpTopic{"WHILE",
              "WHILE boolean_expression\n"
              "    statement_or_block\n"
              "BREAK leaves the loop; CONTINUE starts its next round."},
    HelpTopic{"BEGIN",
              "BEGIN\n"
              "    statements\n"
              "END\n"
              "BEGIN TRAN[SACTION] [name] starts a transaction."},
    HelpTopic{"BEGIN TRANSACTION",
              "BEGIN TRAN[SACTION] [name]\n"
              "    statements\n"
              "{COMMIT | ROLLBACK} TRAN[SACTION] [name]\n"
              "@@trancount counts the open transactions."},
    HelpTopic{"COMMIT",
              "COMMIT TRAN[SACTION] [name]\n"
              "Makes the changes of the current transaction permanent."},
    HelpTopic{"ROLLBACK",
              "ROLLBACK TRAN[SACTION] [name]\n"
              "Undoes the changes of the current transaction."},
    HelpTopic{"RETURN",
              "RETURN [integer_expression]\n"
              "Leaves a batch or procedure; a procedure returns the value as its status."},
    HelpTopic{"PRINT", "PRINT {'text' | @local_variable}"},
    HelpTopic{"RAISERROR",
              "RAISERROR ('format', severity, state [, argument [, ...]])\n"
              "format may hold %s and %d for the arguments; the message number is 50000."},
    HelpTopic{"EXECUTE",
              "EXEC[UTE] [@status =] procedure_name\n"
              "    [[@parameter =] {value | @variable [OUTPUT]}] [, ...]"},
    HelpTopic{"WAITFOR", "WAITFOR DELAY 'hh:mm:ss'"},
    HelpTopic{"COMPUTE",
              "select_statement COMPUTE {COUNT | SUM | AVG | MIN | MAX}(column) [, ...]\n"
              "    [BY column [, ...]]\n"
              "BY needs an ORDER BY that starts with the same columns."},
    HelpTopic{"GROUP BY", "GROUP BY expression [, ...] [HAVING search_condition]"},
    HelpTopic{"ORDER BY", "ORDER BY {column | expression | position} [ASC | DESC] [, ...]"},
    HelpTopic{"UNION",
              "select_statement UNION [ALL] select_statement [...]\n"
              "Without ALL, duplicate rows are removed."},
    HelpTopic{"LIKE",
              "expression [NOT] LIKE 'pattern'\n"
              "% matches any text, _ one character, [a-f] one of a range."},
    HelpTopic{"BETWEEN", "expression [NOT] BETWEEN low AND high"},
    HelpTopic{"IN", "expression [NOT] IN (value [, ...] | subquery)"},
    HelpTopic{"EXISTS", "[NOT] EXISTS (subquery)"},
    HelpTopic{"CASE",
              "CASE expression WHEN value THEN result [...] [ELSE result] END\n"
              "CASE WHEN condition THEN result [...] [ELSE result] END"},
    HelpTopic{"CONVERT",
              "CONVERT(datatype[(length)], expression [, style])\n"
              "style for dates: 101 mm/dd/yyyy, 103 dd/mm/yyyy, 112 yyyymmdd, ..."},
    HelpTopic{"ISNULL", "ISNULL(expression, replacement)"},
    HelpTopic{"SUBSTRING", "SUBSTRING(expression, start, length)"},
    HelpTopic{"DATALENGTH", "DATALENGTH(expression)\nThe number of bytes the value takes."},
    HelpTopic{"GETDATE", "GETDATE()\nThe current date and time."},
    HelpTopic{"COUNT", "COUNT(*) | COUNT([DISTINCT] expression)"},
    HelpTopic{"SUM", "SUM([DISTINCT] expression)"},
    HelpTopic{"AVG", "AVG([DISTINCT] expression)"},
    HelpTopic{"MIN", "MIN(expression)"},
    HelpTopic{"MAX", "MAX(expression)"},
    HelpTopic{"DATATYPES",
              "Exact numbers: tinyint, smallint, int, bit, decimal(p, s), numeric(p, s)\n"
              "Approximate numbers: real, float[(n)]\n"
              "Money: money, smallmoney\n"
              "Dates: datetime, smalldatetime\n"
              "Characters: char(n), varchar(n), text\n"
              "Binary: binary(n), varbinary(n), image"},
};
}  // namespace

// Returns a view of the array, just a pointer and a count, without copying any text. The array has
// static storage, so the view and the entries it reaches stay valid until the program ends, and
// callers can neither change nor free them. The count follows the array, so a caller that loops
// over the span picks up added topics by itself. Entries come in the order written, from SELECT to
// DATATYPES; a caller that wants an alphabetical list has to sort a copy.
std::span<const HelpTopic> helpTopics() {
    return kTopics;
}

}  // namespace qsrv::system

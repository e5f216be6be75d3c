/*
 * Builds the text of the catalog queries and runs none of them: each function returns one string,
 * which the views in catalog_views.cpp hand to RunQueryToRows. Names reach the text through
 * QuoteIdentifier where SQL expects an identifier and through QuoteLiteral where a name is
 * compared as data. The views read several answers by column position, so the order of a select
 * list is part of the contract with them. Some batches change the connection's current database,
 * and Owner has to run before the procedure calls that take an owner.
 */
#include "catalog/catalog_statements.h"

#include <QStringList>

#include "dblib/metadata.h"

namespace catalog_sql {

namespace {

QString Db(const QString& database) {
    return QuoteIdentifier(database);
}

}  // namespace

// A "]" stays as it is, because it has a meaning in a pattern only after an opening "[". For
// example a_b[1] becomes a[_]b[[]1]. Quotes are not touched here; ColumnInfo doubles them when it
// puts the pattern into its literal.
QString LiteralPattern(const QString& name) {
    QString out;
    // Each wildcard adds two characters, so this leaves room for four of them; a name with more
    // just makes the string grow.
    out.reserve(name.size() + 8);
    for (QChar c : name) {
        if (c == '[' || c == '%' || c == '_')
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString Objects(const QString& database, ObjectType type) {
    // Any type other than Table and View is asked for as a procedure, so a new ObjectType needs
    // its own case here.
    const char* code = type == ObjectType::Table ? "U" : type == ObjectType::View ? "V" : "P";
    return "select name from " + Db(database) + "..sysobjects where type = '" +
           QLatin1String(code) + "' order by name";
}

QString Fields(const QString& database, const QString& object) {
    QString d = Db(database);
    // Sorting by colid lists the columns in table order, not by name.
    return "select c.name from " + d + "..syscolumns c, " + d +
           "..sysobjects o where c.id = o.id and o.name = " + QuoteLiteral(object) +
           " order by c.colid";
}

QString Indices(const QString& database, const QString& table) {
    // indid 0 is the table's own row (a heap), 255 its text storage: neither is an index.
    QString d = Db(database);
    return "select c.name from " + d + "..sysindexes c, " + d +
           "..sysobjects o where c.id = o.id and o.name = " + QuoteLiteral(table) +
           " and c.indid > 0 and c.indid < 255";
}

// Joins sysobjects to itself: t is the table, r the trigger whose id is stored in the table's
// instrig, updtrig or deltrig. A trigger serving both insert and update gives two rows, "(insert)
// name" and "(update) name", which UNION keeps because the prefixes differ.
QString Triggers(const QString& database, const QString& table) {
    QString d = Db(database);
    QString t = QuoteLiteral(table);
    return "select '(insert) ' + r.name   from " + d + "..sysobjects t, " + d +
           "..sysobjects r   where t.name = " + t +
           "   and   t.instrig = r.id   UNION select '(update) ' + r.name   from " + d +
           "..sysobjects t, " + d + "..sysobjects r    where t.name = " + t +
           "   and   t.updtrig = r.id   UNION select '(delete) ' + r.name   from " + d +
           "..sysobjects t, " + d + "..sysobjects r   where t.name = " + t +
           "   and   t.deltrig = r.id ";
}

QString ServerInfo() {
    return QStringLiteral("exec sp_server_info");
}

QString DatabaseInfo() {
    return QStringLiteral("exec sp_helpdb");
}

QString TableInfo(const QString& database, const QString& table) {
    QString d = Db(database);
    // ShowTableInfo pairs these four columns with its captions by position. The outer join *=
    // keeps the row of a table without an identity column, with identity_field null.
    return "select o.name, u.name, c.name identity_field, "
           "CONVERT(varchar(24), o.crdate, 101) create_date "
           "from " +
           d + "..sysobjects o, " + d + "..sysusers u, " + d + "..syscolumns c " +
           "where o.name = " + QuoteLiteral(table) + " " +
           "and   o.uid   = u.uid "
           "and   o.id   *= c.id "
           "and   (c.status & 128) = 128 ";
}

// ShowColumnInfo reads the eight columns by position, and "order by 8" sorts on the last,
// Position. Nullable is cut from a fixed string: with status bit 8 clear the cut starts at 1 and
// gives NO, with it set it starts at 9 and gives YES. The default loses its first and last
// character, so (0) shows as 0.
QString ColumnInfo(const QString& database, const QString& object, const QString& pattern) {
    QString d = Db(database);
    QStringList lines{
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
        "'Default_Value            ' = "
        "convert(varchar(254),substring(text,2,datalength(text)-2)), ",
        "Position = convert(int, c.colid) ",
        "from " + d + "..syscolumns c, " + d + "..sysobjects o, " + d + "..syscomments m, ",
        "     " + d + "..systypes t, master..spt_datatype_info d ",
        "where c.id = o.id ",
        "and   o.name = " + QuoteLiteral(object) + " ",
        "and   c.name LIKE " + QuoteLiteral(pattern) + " ",
        "and   c.cdefault *= m.id ",
        "and   c.usertype = t.usertype ",
        "and   t.type = d.ss_dtype ",
        "and   o.type <> 'P' ",
        "and   isnull(d.AUTO_INCREMENT, 0) = ((c.status & 128) / 128 ) ",
        "and   c.length = isnull(d.fixlen, c.length) ",
        "and   (d.ODBCVer is null or d.ODBCVer = 2) ",
        "and   m.colid = 1 ",
        "order by 8 ",
    };
    return lines.join('\n') + '\n';
}

// user_name looks the uid up in the current database, so the batch switches there first instead of
// prefixing sysobjects.
QString Owner(const QString& database, const QString& object) {
    return "use " + Db(database) +
           " select user_name(uid) from sysobjects where name = " + QuoteLiteral(object);
}

// sp_statistics accepts only the current database as its third argument, so this runs after Owner
// has switched there.
QString Statistics(const QString& table, const QString& owner, const QString& database,
                   const QString& pattern, const QString& savedDatabase) {
    return "exec sp_statistics " + QuoteIdentifier(table) + ", " + QuoteIdentifier(owner) + ", " +
           Db(database) + ", " + QuoteLiteral(pattern) + "  use " + Db(savedDatabase);
}

// Has no switch back of its own; OwnedObjectRows does that with SwitchBack after the query.
QString ProcedureColumns(const QString& procedure, const QString& owner, const QString& database) {
    return "exec sp_sproc_columns " + QuoteIdentifier(procedure) + ", " + QuoteIdentifier(owner) +
           ", " + Db(database);
}

QString SourceText(const QString& database, const QString& name, const QString& savedDatabase) {
    return "use " + Db(database) + " exec sp_helptext " + QuoteLiteral(name) + " use " +
           Db(savedDatabase);
}

// Puts no limit on the rows; BrowseData sets the row count option on the connection around this
// statement.
QString Browse(const QString& database, const QString& object) {
    return "select * from " + Db(database) + ".." + QuoteIdentifier(object);
}

QString Use(const QString& database) {
    return "use " + Db(database);
}

}  // namespace catalog_sql

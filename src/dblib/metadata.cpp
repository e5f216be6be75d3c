#include "dblib/metadata.h"

#include <array>
#include <utility>

#include "base/glob.h"
#include "dblib/batch.h"
#include "dblib/dblib.h"
#include "dblib/server_messages.h"

namespace {

constexpr std::array<std::pair<const char*, int>, 16> kTypes{{
    {"image", 34},
    {"text", 35},
    {"binary", 45},
    {"char", 47},
    {"tinyint", 48},
    {"bit", 50},
    {"smallint", 52},
    {"int", 56},
    {"smalldatetime", 58},
    {"real", 59},
    {"money", 60},
    {"datetime", 61},
    {"float", 62},
    {"decimal", 106},
    {"numeric", 108},
    {"smallmoney", 122},
}};

// The dot-separated parts of a name; dots inside [...] do not split.
QStringList NameParts(const QString& name) {
    QStringList parts;
    QString current;
    bool inBrackets = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        QChar c = name[i];
        if (inBrackets) {
            current += c;
            if (c == ']') {
                if (i + 1 < name.size() && name[i + 1] == ']') {
                    current += name[++i];
                } else {
                    inBrackets = false;
                }
            }
        } else if (c == '.') {
            parts << current;
            current.clear();
        } else {
            if (c == '[' && current.isEmpty()) inBrackets = true;
            current += c;
        }
    }
    parts << current;
    return parts;
}

}  // namespace

QString QuoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return QLatin1Char('[') + inner + QLatin1Char(']');
}

QString QuoteLiteral(const QString& text) {
    QString inner = text;
    inner.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString QuoteQualifiedName(const QString& name) {
    QStringList parts = NameParts(name);
    for (auto& part : parts) {
        if (part.isEmpty()) continue;
        if (part.startsWith('[') && part.endsWith(']') && part.size() >= 2) continue;
        part = QuoteIdentifier(part);
    }
    return parts.join('.');
}

void RunQueryToList(Connection connection, const QString& statement, QStringList& list,
                    bool quiet) {
    OutputFormat format;
    format.Delimiter = "column";
    list.clear();
    if (ExecuteBatch(connection, QStringList{statement}) != 1) {
        FormatServerMessage(quiet, 11);
        return;
    }
    FetchResult(connection, &list, format, nullptr);
    if (!list.isEmpty() && list.last().trimmed().isEmpty()) list.removeLast();
}

void GetDatabaseList(Connection connection, QStringList& list) {
    RunQueryToList(connection, QStringLiteral("select name from master..sysdatabases"), list, true);
}

bool GetTableColumns(Connection connection, const QString& tableName, QList<ColumnDesc>* list,
                     bool quiet) {
    if (!list) return false;
    // Whatever is pending would make the send fail; the same holds for what we leave.
    dbcancel(connection);
    QByteArray statement =
        ("select * from " + QuoteQualifiedName(tableName) + " where 1 = 2 ").toUtf8();
    if (dbcmd(connection, statement.constData()) != SUCCEED ||
        dblib::SqlExec(connection) != SUCCEED) {
        FormatServerMessage(quiet, 11);
        return false;
    }
    dbresults(connection);
    int n = dbnumcols(connection);
    for (int col = 1; col <= n; ++col) {
        ColumnDesc desc;
        desc.Name = QString::fromUtf8(dbcolname(connection, col));
        desc.Type = dbcoltype(connection, col);
        desc.Length = dblib::ColumnCharLength(connection, col);
        desc.TypeName = GetTypeName(desc.Type);
        list->append(desc);
    }
    dbcancel(connection);
    return true;
}

QString GetIdentityColumn(Connection connection, const QString& qualifiedName) {
    QString d = DatabasePart(qualifiedName);
    QString o = ObjectPart(qualifiedName);
    QString statement = QStringLiteral("select c.name ");
    if (d.trimmed().isEmpty()) {
        statement += QStringLiteral(" from sysobjects o, syscolumns c ");
    } else {
        QString db = QuoteQualifiedName(d);
        statement += " from " + db + "..sysobjects o, " + db + "..syscolumns c ";
    }
    statement += QStringLiteral(" where o.id = c.id and   128 = (c.status & 128) ");
    statement += " and   o.name = " + QuoteLiteral(o);
    QStringList list;
    RunQueryToList(connection, statement, list, true);
    if (list.isEmpty()) return {};
    QString first = list.first().trimmed();
    return first == QString::fromUtf8(kNoDataNotice.data(),
                                      static_cast<qsizetype>(kNoDataNotice.size()))
               ? QString()
               : first;
}

QString DatabasePart(const QString& qualifiedName) {
    if (!qualifiedName.contains('.')) return {};
    qsizetype dd = qualifiedName.indexOf(QStringLiteral(".."));
    if (dd >= 0) return qualifiedName.left(dd);
    return qualifiedName.left(qualifiedName.indexOf('.'));
}

QString ObjectPart(const QString& qualifiedName) {
    if (!qualifiedName.contains('.')) return qualifiedName;
    qsizetype dd = qualifiedName.indexOf(QStringLiteral(".."));
    if (dd >= 0) return qualifiedName.mid(dd + 2);
    return qualifiedName.mid(qualifiedName.lastIndexOf('.') + 1);
}

int GetTypeNum(const QString& typeName) {
    for (const auto& [name, token] : kTypes)
        if (typeName == QLatin1String(name)) return token;
    ShowError(QStringLiteral("Type not found in GetTypeNum"));
    return 255;
}

QString GetTypeName(int token) {
    for (const auto& [name, t] : kTypes)
        if (t == token) return QString::fromLatin1(name);
    return QStringLiteral("error");
}

QString NthField(const QString& text, const QString& delimiter, int n) {
    QString rest = text;
    for (int field = 1;; ++field) {
        qsizetype at = delimiter.isEmpty() ? -1 : rest.indexOf(delimiter);
        if (at < 0) return field == n ? rest : QString();
        if (field == n) return rest.left(at);
        rest = rest.mid(at + delimiter.size());
    }
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "dblib/connection.h"

// One column of a table as GetTableColumns delivers it.
struct ColumnDesc {
    QString Name;
    QString TypeName;  // from GetTypeName
    int Type = 0;      // DB-Library type token
    int Length = 0;    // maximum length; character columns in characters
};

// Runs one statement and fills list with its column-aligned result lines (no header, no
// counts); the last line is dropped when it is blank.
void RunQueryToList(Connection connection, const QString& statement, QStringList& list, bool quiet);
// One line per database, the name followed by blanks.
void GetDatabaseList(Connection connection, QStringList& list);
// The columns of a table (name as picked or typed; each part goes in as a quoted
// identifier). Returns false without a list or when the server rejects the statement.
bool GetTableColumns(Connection connection, const QString& tableName, QList<ColumnDesc>* list,
                     bool quiet);
// The identity column of a table such as pubs..authors or authors, or "".
QString GetIdentityColumn(Connection connection, const QString& qualifiedName);

// pubs..authors -> pubs / authors; pubs.dbo.authors -> pubs / authors; authors -> "" / authors.
QString DatabasePart(const QString& qualifiedName);
QString ObjectPart(const QString& qualifiedName);

// Type name -> token (exact, case-sensitive); 255 with an error box when unknown.
int GetTypeNum(const QString& typeName);
// Token -> type name; "error" when unknown.
QString GetTypeName(int token);

// Field n (from 1) of text split at delimiter.
QString NthField(const QString& text, const QString& delimiter, int n);

// [name] with ] doubled, and 'text' with ' doubled, for statements the program builds.
QString QuoteIdentifier(const QString& name);
QString QuoteLiteral(const QString& text);
// Each dot-separated part quoted unless it is empty or already in brackets:
// pubs..my table -> [pubs]..[my table].
QString QuoteQualifiedName(const QString& name);

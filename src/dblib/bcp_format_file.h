#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// One host field of a bulk copy as bcp_colfmt takes it.
struct BcpHostField {
    int hostType = 0;       // DB-Library type token; 0 = the table column's own type
    int prefixLength = -1;  // -1 default, 0, 1, 2 or 4
    std::int32_t hostLength = -1;
    QByteArray terminator;  // empty: none
    int tableColumn = 0;    // from 1; 0 = not copied
    QString columnName;     // for the format file only
};

// The type name a format file uses for a token (FreeTDS's: "SYBCHAR" ...), "" when unknown.
QString BcpTypeName(int token);
// Token for FreeTDS's names (SYBCHAR ...) and other programs' (SQLCHAR, SQLVARYCHAR ...),
// ignoring case; -1 when unknown.
int BcpTypeFromName(const QString& name);

// Format-file text: version line, field count, one line per field: host field number, host
// type name, prefix length, host length, quoted terminator (\t \n \r \0 \\ \" escaped), table
// column number, column name.
QByteArray FormatFileText(const QList<BcpHostField>& fields);
// Parses that text (also with SQLCHAR-style names and a trailing collation); false with a
// reason for text that is not a format file.
bool ParseFormatFile(const QByteArray& text, QList<BcpHostField>& fields, QString& error);

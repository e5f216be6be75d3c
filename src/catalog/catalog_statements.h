#pragma once

#include <QString>

// The statements the catalog sends. Every name picked in the tree goes in quoted: databases,
// objects and owners as [name] with ] doubled, compared names as 'text' with ' doubled, and
// LIKE patterns with their wildcard characters taken literally.
namespace catalog_sql {

enum class ObjectType { Table, View, Procedure };

// A name as a LIKE pattern that matches only itself: [ % _ become [[] [%] [_].
QString LiteralPattern(const QString& name);

QString Objects(const QString& database, ObjectType type);
QString Fields(const QString& database, const QString& object);
QString Indices(const QString& database, const QString& table);
QString Triggers(const QString& database, const QString& table);

QString ServerInfo();
QString DatabaseInfo();
QString TableInfo(const QString& database, const QString& table);
// pattern: "%" for all columns, otherwise already a LIKE pattern.
QString ColumnInfo(const QString& database, const QString& object, const QString& pattern);
// Leaves the connection in the database.
QString Owner(const QString& database, const QString& object);
// Ends with a switch back to savedDatabase.
QString Statistics(const QString& table, const QString& owner, const QString& database,
                   const QString& pattern, const QString& savedDatabase);
QString ProcedureColumns(const QString& procedure, const QString& owner, const QString& database);
// Switches to the database and back to savedDatabase within the batch.
QString SourceText(const QString& database, const QString& name, const QString& savedDatabase);
QString Browse(const QString& database, const QString& object);
QString Use(const QString& database);

}  // namespace catalog_sql

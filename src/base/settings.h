#pragma once

#include <QString>
#include <QStringList>

// The settings store: text values under organization "Brantle", application "Quillon"
// (QSettings). Nothing is cached; every read asks the store again. No password is stored.
namespace settings {

// Names and defaults of the values that have one.
inline constexpr const char* kDefaultFontName = "Courier New";
inline constexpr const char* kDefaultFontSize = "10";
inline constexpr const char* kDefaultSecondDBConn = "1";
inline constexpr const char* kDefaultDelimiter = "column";
inline constexpr const char* kDefaultBrowseAddresses = "127.0.0.1";
inline constexpr int kMaxLastServers = 25;

// Uses this file (INI format) instead of the user's store; "" returns to the user's store.
// For tests and for quillon-cli's fresh store.
void UseFile(const QString& path);

// Reads the stored default flag ("1" sets it) and number (not a whole number: fallback).
bool ReadFlag(const QString& name, bool fallback);
int ReadNumber(const QString& name, int fallback);

// The Connect dialog's server list: "LastServer0".."LastServer24", blank entries skipped.
QStringList ReadLastServers();
// Writes the first 25 names as LastServer0.., then `used` under the next number when it is
// not among them.
void WriteLastServers(const QStringList& names, const QString& used);

}  // namespace settings

// Missing, empty or unreadable value: fallback.
QString ReadSetting(const QString& name, const QString& fallback);
// Creates or replaces the value; failures are ignored.
void WriteSetting(const QString& name, const QString& value);

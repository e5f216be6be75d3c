#pragma once

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include "base/settings.h"

// The settings store of one test: a fresh INI file, never the user's store.
class TempSettings {
public:
    TempSettings() { settings::UseFile(path()); }
    ~TempSettings() { settings::UseFile(QString()); }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    QString path() const { return dir_.filePath(QStringLiteral("quillon.ini")); }
    // What the file holds, bypassing the store's defaults: missing values stay missing.
    QStringList keys() const { return QSettings(path(), QSettings::IniFormat).allKeys(); }
    QString raw(const QString& name) const {
        return QSettings(path(), QSettings::IniFormat).value(name).toString();
    }

private:
    QTemporaryDir dir_;
};

/*
 * Reads and writes text settings through a QSettings object opened anew for each access. Open
 * picks the file set by UseFile, or the user's store when that path is empty. Flags, numbers and
 * the server list are built on ReadSetting and WriteSetting, so they share the same fallback
 * rules.
 */
#include "base/settings.h"

#include <QSettings>
#include <algorithm>
#include <memory>
#include <mutex>

#include "base/app_info.h"

namespace {

std::mutex& FileMutex() {
    static std::mutex mutex;
    return mutex;
}
QString& FileOverride() {
    static QString path;
    return path;
}

// A fresh QSettings for each access, so that every read sees what the store holds now.
std::unique_ptr<QSettings> Open() {
    QString path;
    {
        // The lock covers only the copy of the path; the store is opened after it is released.
        std::lock_guard lock(FileMutex());
        path = FileOverride();
    }
    if (!path.isEmpty()) return std::make_unique<QSettings>(path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QString::fromLatin1(app_info::kOrganization),
                                       QString::fromLatin1(app_info::kApplication));
}

}  // namespace

QString ReadSetting(const QString& name, const QString& fallback) {
    auto store = Open();
    if (store->status() != QSettings::NoError) return fallback;
    QVariant value = store->value(name);
    if (!value.isValid() || !value.canConvert<QString>()) return fallback;
    QString text = value.toString();
    // A stored empty string counts as missing, so writing "" brings the fallback back.
    return text.isEmpty() ? fallback : text;
}

void WriteSetting(const QString& name, const QString& value) {
    auto store = Open();
    store->setValue(name, value);
    // Writes the value out before returning.
    store->sync();
}

namespace settings {

void UseFile(const QString& path) {
    std::lock_guard lock(FileMutex());
    FileOverride() = path;
}

bool ReadFlag(const QString& name, bool fallback) {
    // Only the exact text "1" is true; a stored "true" reads as false, even with a true fallback.
    return ReadSetting(name, fallback ? QStringLiteral("1") : QStringLiteral("0")) ==
           QLatin1String("1");
}

int ReadNumber(const QString& name, int fallback) {
    bool ok = false;
    // " 12 " gives 12; "12.5" or a number too large for int gives the fallback.
    int number = ReadSetting(name, QString::number(fallback)).trimmed().toInt(&ok);
    return ok ? number : fallback;
}

QStringList ReadLastServers() {
    QStringList names;
    for (int i = 0; i < kMaxLastServers; ++i) {
        QString name = ReadSetting(QStringLiteral("LastServer%1").arg(i), QString());
        // A gap does not end the list: "a", blank, "b" gives {"a", "b"}, with names kept
        // untrimmed.
        if (!name.trimmed().isEmpty()) names.append(name);
    }
    return names;
}

void WriteLastServers(const QStringList& names, const QString& used) {
    const qsizetype count = std::min<qsizetype>(names.size(), kMaxLastServers);
    for (qsizetype i = 0; i < count; ++i)
        WriteSetting(QStringLiteral("LastServer%1").arg(i), names[i]);
    if (!names.first(count).contains(used))
        WriteSetting(QStringLiteral("LastServer%1").arg(count), used);
}

}  // namespace settings

/*
 * Looks up one key in a text file of key=value lines and returns its value as text and as a packed
 * 32-bit version number. A companion file named like the given one plus ".version" is preferred;
 * without it the given file itself is read. The first line with the key ends the search.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

#include "base/glob.h"

namespace {

// Reads one part the way strtol with base 0 does: 0x hexadecimal, leading 0 octal, decimal.
bool ReadNumber(const QString& part, unsigned long& value) {
    bool ok = false;
    value = part.trimmed().toULong(&ok, 0);
    return ok && !part.trimmed().isEmpty();
}

std::uint32_t PackVersion(const QString& text) {
    std::uint32_t packed = 0;
    int parts = 0;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[.,]")))) {
        unsigned long number = 0;
        if (parts == 4 || !ReadNumber(part, number)) break;
        packed |= static_cast<std::uint32_t>(number & 0xFF) << (24 - 8 * parts);
        ++parts;
    }
    return packed;
}

}  // namespace

int ReadVersionString(const QString& fileName, const QString& key, char* buffer, int size,
                      std::uint32_t* version) {
    if (version != nullptr) *version = 0;
    QString path = fileName;
    if (!path.endsWith(QLatin1String(".version")) && QFileInfo::exists(path + ".version"))
        path += QStringLiteral(".version");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || line.left(equals).trimmed() != key) continue;
        QByteArray value = line.mid(equals + 1).trimmed().toUtf8();
        if (buffer != nullptr && size > 0) {
            std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(value.size()),
                                                       static_cast<std::size_t>(size - 1));
            std::memcpy(buffer, value.constData(), copied);
            buffer[copied] = '\0';
            buffer[size - 1] = '\0';
        }
        if (version != nullptr) *version = PackVersion(QString::fromUtf8(value));
        // This is the full UTF-8 length, not the number of bytes copied, so a result of `size` or
        // more means the buffer holds a shortened text.
        return static_cast<int>(value.size());
    }
    return 0;
}

QString ProgramVersionFile() {
    return QCoreApplication::applicationFilePath() + QStringLiteral(".version");
}

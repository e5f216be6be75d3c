/*
 * Decodes a script's bytes and cuts the text into lines. A named encoding comes first, then a
 * UTF-16 byte order mark, then UTF-8. All three paths meet at the split, where a check for NUL
 * characters follows.
 */
#include "cli/script_input.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

bool StartsWith(const QByteArray& bytes, const char* mark, qsizetype size) {
    return bytes.size() >= size && std::equal(mark, mark + size, bytes.constData());
}

// The first line (1-based) on which the bytes are not valid in `encoding`, or 0.
// Only for encodings in which '\n' is the byte 0x0A.
int FirstBadLine(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    int line = 1;
    for (qsizetype start = 0; start <= bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        // A new stateless decoder for each line reports a sequence cut off at the line's end
        // instead of waiting for more bytes.
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        // decode() converts only when its result is taken
        const QString text = decoder.decode(QByteArrayView(bytes.constData() + start, end - start));
        if (decoder.hasError()) return line;
        start = end + 1;
    }
    return 0;
}

}  // namespace

bool DecodeScript(const QByteArray& bytes, const QString& encoding, const QString& source,
                  QStringList& lines, QString& error) {
    QString text;
    if (!encoding.isEmpty()) {
        QStringDecoder decoder(encoding.toUtf8().constData());
        if (!decoder.isValid()) {
            error = "unknown encoding " + encoding;
            return false;
        }
        text = decoder.decode(bytes);
        if (decoder.hasError()) {
            error = source + " is not valid " + encoding;
            return false;
        }
    } else if (StartsWith(bytes, "\xFF\xFE", 2) || StartsWith(bytes, "\xFE\xFF", 2)) {
        const bool little = bytes[0] == '\xFF';
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder.decode(bytes.mid(2));
        if (decoder.hasError()) {
            error = source + " is not valid UTF-16";
            return false;
        }
    } else {
        const QByteArray body = StartsWith(bytes, "\xEF\xBB\xBF", 3) ? bytes.mid(3) : bytes;
        QStringDecoder decoder(QStringConverter::Utf8);
        text = decoder.decode(body);
        if (decoder.hasError()) {
            // The decoder tells that something is wrong but not where, so the bytes are gone
            // through again line by line.
            error = QStringLiteral("line %1 of %2 is not UTF-8; name its encoding with --encoding")
                        .arg(FirstBadLine(body, QStringConverter::Utf8))
                        .arg(source);
            return false;
        }
    }
    lines = text.split('\n');
    // "a\nb\n" splits into "a", "b" and ""; just that last piece goes, so blank lines before it
    // stay and empty input gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // ExecuteText hands its batch over as a C string, which a NUL would end early.
        if (lines[i].contains(QChar(0))) {
            error = QStringLiteral("line %1 of %2 holds a NUL character").arg(i + 1).arg(source);
            return false;
        }
    }
    return true;
}

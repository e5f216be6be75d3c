/*
 * Converts between a list of bulk-copy host fields and the text of a format file. Writing goes
 * field by field through BcpTypeName and Escaped. Reading splits the text into lines and each line
 * into words, undoes the escapes and maps the type names back through the same table. The two
 * directions must stay in step: an escape or a word position changed in FormatFileText needs the
 * same change in Words or ParseFormatFile. Apart from constant tables there is no shared state.
 */
#include "dblib/bcp_format_file.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

// FreeTDS's names first: they are the ones written.
constexpr std::array<std::pair<const char*, int>, 37> kTypeNames{{
    {"SYBCHAR", 47},      {"SYBVARCHAR", 39},  {"SYBTEXT", 35},     {"SYBBINARY", 45},
    {"SYBVARBINARY", 37}, {"SYBIMAGE", 34},    {"SYBINT1", 48},     {"SYBINT2", 52},
    {"SYBINT4", 56},      {"SYBINT8", 127},    {"SYBFLT8", 62},     {"SYBREAL", 59},
    {"SYBBIT", 50},       {"SYBMONEY", 60},    {"SYBMONEY4", 122},  {"SYBDATETIME", 61},
    {"SYBDATETIME4", 58}, {"SYBDECIMAL", 106}, {"SYBNUMERIC", 108}, {"SQLCHAR", 47},
    {"SQLVARYCHAR", 39},  {"SQLNCHAR", 47},    {"SQLTEXT", 35},     {"SQLBINARY", 45},
    {"SQLVARYBIN", 37},   {"SQLIMAGE", 34},    {"SQLINT1", 48},     {"SQLINT2", 52},
    {"SQLINT4", 56},      {"SQLBIGINT", 127},  {"SQLFLT8", 62},     {"SQLFLT4", 59},
    {"SQLBIT", 50},       {"SQLMONEY", 60},    {"SQLMONEY4", 122},  {"SQLDATETIME", 61},
    {"SQLDATETIM4", 58},
}};
// Accepted when reading but not written, because BcpTypeName searches only kTypeNames; their
// tokens 106 and 108 already have SYB names there.
constexpr std::array<std::pair<const char*, int>, 2> kMoreNames{{
    {"SQLDECIMAL", 106},
    {"SQLNUMERIC", 108},
}};

// Makes a terminator fit between double quotes on one line. A raw newline would break the file,
// since ParseFormatFile splits at newlines before it looks at quotes, and a bare quote would end
// the word early. A carriage return plus newline becomes the four characters \r\n.
QByteArray Escaped(const QByteArray& bytes) {
    QByteArray out;
    for (char c : bytes) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Splits a line into blank-separated words; a word in double quotes keeps its blanks and
// has its escapes resolved.
bool Words(const QByteArray& line, QList<QByteArray>& words, QList<bool>& quoted) {
    // words and quoted grow together, so quoted[i] tells whether words[i] stood in quotes. An
    // empty pair of quotes still yields a word, which keeps an absent terminator from shifting the
    // words after it.
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        QByteArray word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash that is the last character of the line is kept as it is; the word
                // then has no closing quote and the line is refused below.
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    switch (e) {
                        case 't':
                            word += '\t';
                            break;
                        case 'n':
                            word += '\n';
                            break;
                        case 'r':
                            word += '\r';
                            break;
                        case '0':
                            word += '\0';
                            break;
                        // Covers the escaped backslash and quote; an unknown escape gives the
                        // character after the backslash.
                        default:
                            word += e;
                    }
                } else {
                    word += c;
                }
            }
            if (!closed) return false;
            quoted << true;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
            quoted << false;
        }
        words << word;
    }
    return true;
}

// The whole word must be a number that fits: "12x", an empty word or an overflow gives false.
bool WholeNumber(const QByteArray& word, long long& value) {
    bool ok = false;
    value = word.toLongLong(&ok);
    return ok;
}

}  // namespace

// The first match wins, so the order of the table decides the name: 47 gives SYBCHAR although
// SQLCHAR and SQLNCHAR share that token. A file read with SQLNCHAR is therefore written back with
// SYBCHAR.
QString BcpTypeName(int token) {
    for (const auto& [name, t] : kTypeNames)
        if (t == token) return QString::fromLatin1(name);
    return {};
}

int BcpTypeFromName(const QString& name) {
    for (const auto& [n, t] : kTypeNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return t;
    for (const auto& [n, t] : kMoreNames)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return t;
    return -1;
}

// A character field of length 12 with prefix 0, a tab terminator, table column 1 and the name id
// becomes: 1 SYBCHAR 0 12 "\t" 1 id. An empty list gives a count of 0, which ParseFormatFile
// refuses.
QByteArray FormatFileText(const QList<BcpHostField>& fields) {
    QByteArray text = "8.0\n" + QByteArray::number(fields.size()) + "\n";
    int number = 0;
    for (const BcpHostField& f : fields) {
        // A token without a name, 0 included, is written as SYBCHAR.
        QString type = BcpTypeName(f.hostType);
        if (type.isEmpty()) type = QStringLiteral("SYBCHAR");
        text += QByteArray::number(++number) + ' ' + type.toLatin1() + ' ' +
                QByteArray::number(f.prefixLength) + ' ' + QByteArray::number(f.hostLength) +
                " \"" + Escaped(f.terminator) + "\" " + QByteArray::number(f.tableColumn) + ' ' +
                (f.columnName.isEmpty() ? QByteArray("x") : f.columnName.toUtf8()) + '\n';
    }
    return text;
}

// Fields are collected in a local list and handed over at the end, so a false return leaves the
// caller's list as it was.
bool ParseFormatFile(const QByteArray& text, QList<BcpHostField>& fields, QString& error) {
    QList<QByteArray> lines;
    // Blank lines are dropped first, so the newline at the end of the text does not count as a
    // field line.
    for (const QByteArray& line : text.split('\n'))
        if (!line.trimmed().isEmpty()) lines << line;
    if (lines.size() < 2) {
        error = QStringLiteral("the format file has no field count");
        return false;
    }
    long long count = 0;
    // The version line and the count line are not fields: a file with 2 fields has 4 lines, and 4
    // - 2 must equal the count. The version itself is not checked.
    if (!WholeNumber(lines[1].trimmed(), count) || count < 1 || count != lines.size() - 2) {
        error = QStringLiteral("the field count of the format file does not match its lines");
        return false;
    }
    QList<BcpHostField> read;
    for (qsizetype k = 2; k < lines.size(); ++k) {
        QList<QByteArray> words;
        QList<bool> quoted;
        const QString where = QStringLiteral("line %1 of the format file").arg(k + 1);
        long long field = 0, prefix = 0, length = 0, column = 0;
        // The size test must come before the indexed ones, which rely on six words being there.
        // The fifth word, the terminator, has to be quoted, so a line with a bare terminator is
        // refused.
        if (!Words(lines[k], words, quoted) || words.size() < 6 || !quoted[4] ||
            !WholeNumber(words[0], field) || !WholeNumber(words[2], prefix) ||
            !WholeNumber(words[3], length) || !WholeNumber(words[5], column)) {
            error = where + QStringLiteral(" is not a field description");
            return false;
        }
        BcpHostField f;
        f.hostType = BcpTypeFromName(QString::fromLatin1(words[1]));
        if (f.hostType < 0) {
            error =
                where + QStringLiteral(" names an unknown type: ") + QString::fromLatin1(words[1]);
            return false;
        }
        // Fields must be numbered from 1 without gaps: the first one is at k = 2, so its number
        // has to be 1.
        if (field != k - 1 ||
            !(prefix == -1 || prefix == 0 || prefix == 1 || prefix == 2 || prefix == 4)) {
            error = where + QStringLiteral(" has a bad field number or prefix length");
            return false;
        }
        f.prefixLength = static_cast<int>(prefix);
        f.hostLength = static_cast<std::int32_t>(length);
        f.terminator = words[4];
        f.tableColumn = static_cast<int>(column);
        // The column name is optional, and words after it, such as a collation, are ignored.
        if (words.size() > 6) f.columnName = QString::fromUtf8(words[6]);
        read << f;
    }
    fields = read;
    return true;
}

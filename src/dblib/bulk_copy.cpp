/*
 * Copies rows between a host data file and a database table through DB-Library. BcpInit reads the
 * table's columns and puts a fresh BcpState on the connection; the option, format and format-file
 * functions change that state, and BcpExec runs the copy in its direction. Copy in parses the file
 * here, checks each value and hands rows to the library from memory; copy out selects the table
 * and builds the records here. Both directions take their layout from EffectiveFields and agree on
 * how NULL and the empty string look in a file. Problems are raised through the library's error
 * handler, and the functions return false.
 */
#include "dblib/bulk_copy.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dblib/bcp_format_file.h"
#include "dblib/connection_state.h"
#include "dblib/dblib.h"
#include "dblib/metadata.h"
#include "dblib/server_messages.h"
#include "dblib/timeouts.h"
#include "dblib/value_text.h"
#include "dblib/variant_value.h"

// A column of the table, as the copy needs to know it.
struct BcpTableColumn {
    QByteArray name;
    int type = 0;
    bool nullable = true;
    std::int32_t charLength = 0;  // declared length of character columns, in characters
    std::int32_t maxLength = 0;   // the library's maximum length, in bytes
    int precision = 0, scale = 0;
    bool unicode = false;  // nchar, nvarchar, ntext: UTF-16 to the server
};

// One bulk copy between BcpInit and the next BcpInit on the same connection.
struct BcpState {
    QByteArray table;  // quoted, for the statements
    QString dataFile;
    QString errorFile;
    int direction = DB_IN;
    std::vector<BcpTableColumn> columns;
    // Rows count from 1 and both ends are included: first 3 and last 5 copy rows 3, 4 and 5.
    std::int64_t first = 1;
    std::int64_t last = 0;  // 0: no last row
    // The number of bad rows a copy in puts up with: at 10, the eleventh one stops it.
    std::int64_t maxErrors = 10;
    std::int64_t batch = 0;  // 0: one batch
    bool keepIdentity = false;
    // The number of host fields, set by BcpColumns or BcpReadFmt; 0 means BcpColfmt has nothing to
    // fill in yet.
    int announced = 0;  // BcpColumns
    // Host fields in file order, as they were set: a type of 0 or a prefix of -1 stays here and is
    // resolved by EffectiveFields for each copy.
    QList<BcpHostField> fields;
    // While false, the copy uses the native layout, one field per table column.
    bool formatsSet = false;
};

namespace {

// DB-Library's error severities (EXUSER ...), which FreeTDS's header does not name.
constexpr int EXUSER = 2;
constexpr int EXNONFATAL = 3;
constexpr int EXPROGRAM = 7;
constexpr int EXRESOURCE = 8;

// The bulk copy that BcpInit set up on the connection, if any.
std::shared_ptr<BcpState> BulkStateOf(Connection connection) {
    // The caller gets its own share of the state, so a later BcpInit that drops the connection's
    // pointer cannot free it in the middle of a copy. The lock covers taking that pointer.
    auto state = StateOf(connection);
    if (!state) return nullptr;
    std::lock_guard lock(state->mutex);
    return state->bulkCopy;
}

// Raised like the library's own errors, so they reach the same places in the same order.
void Raise(Connection connection, int severity, int number, const QString& text,
           int osNumber = -1) {
    // Both texts need names here, since the handler gets pointers into them and they must live
    // until it returns. An osNumber of 0 or less goes out as -1 with an empty system text.
    QByteArray t = text.toUtf8();
    QByteArray os = osNumber > 0 ? QByteArray(std::strerror(osNumber)) : QByteArray();
    DbErrorHandler(connection, severity, number, osNumber > 0 ? osNumber : -1, t.data(), os.data());
}

// Gives back false so that a caller can raise the error and leave in one statement.
bool NotInitialised(Connection connection) {
    Raise(connection, EXPROGRAM, SYBEBCPI,
          QStringLiteral("bcp_init() must be called before any other bcp routines"));
    return false;
}

// The bytes a host value of this type takes, or 0 where the length varies or the type is not
// listed. Callers also use the result as a yes or no for "fixed size". Decimal and numeric count
// as the whole DBNUMERIC structure.
int FixedSize(int type) {
    switch (type) {
        case SYBINT1:
        case SYBBIT:
            return 1;
        case SYBINT2:
            return 2;
        case SYBINT4:
        case SYBREAL:
        case SYBDATETIME4:
        case SYBMONEY4:
            return 4;
        case SYBINT8:
        case SYBFLT8:
        case SYBMONEY:
        case SYBDATETIME:
            return 8;
        case SYBDECIMAL:
        case SYBNUMERIC:
            return static_cast<int>(sizeof(DBNUMERIC));
        default:
            return 0;
    }
}

// Text counts as character data and image as binary, so the length rules for the short types have
// to exclude these two by name.
bool IsCharacter(int type) {
    return type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT;
}
bool IsBinary(int type) {
    return type == SYBBINARY || type == SYBVARBINARY || type == SYBIMAGE;
}

// The library's native layout for a table column: its own type, a length prefix where the
// length varies or the value may be NULL.
BcpHostField NativeField(const BcpTableColumn& column, int number) {
    // Examples: an int that allows NULL gets a one-byte prefix, where 0 stands for NULL; an int
    // that does not gets none; a varchar gets two bytes either way.
    BcpHostField f;
    f.hostType = column.type;
    f.tableColumn = number;
    f.columnName = QString::fromUtf8(column.name);
    // Four bytes, because text and image values can be longer than the 65,534 bytes that a
    // two-byte prefix can give.
    if (column.type == SYBTEXT || column.type == SYBIMAGE)
        f.prefixLength = 4;
    else if (IsCharacter(column.type) || IsBinary(column.type))
        f.prefixLength = 2;
    else if (column.type == SYBDECIMAL || column.type == SYBNUMERIC)
        f.prefixLength = 1;
    else
        f.prefixLength = column.nullable ? 1 : 0;
    return f;
}

// The formats in force for a copy: those set, with defaults resolved, or the native layout.
QList<BcpHostField> EffectiveFields(const BcpState& s) {
    // Works on copies, so the state keeps the unresolved formats for BcpWriteFmt and for a later
    // copy.
    QList<BcpHostField> fields;
    if (!s.formatsSet) {
        for (std::size_t i = 0; i < s.columns.size(); ++i)
            fields << NativeField(s.columns[i], static_cast<int>(i + 1));
        return fields;
    }
    // A field whose column number is outside the table gets no column here; CopyIn and CopyOut
    // turn down numbers that are too high.
    for (BcpHostField f : s.fields) {
        const BcpTableColumn* column =
            f.tableColumn >= 1 && f.tableColumn <= static_cast<int>(s.columns.size())
                ? &s.columns[static_cast<std::size_t>(f.tableColumn - 1)]
                : nullptr;
        // The type has to be settled first, since the choice of prefix below depends on it.
        if (f.hostType == 0 && column) f.hostType = column->type;
        // -1 asks for the default. A terminator, or a width for a type of varying length, already
        // ends the field, so no prefix is needed. With the column's own type the native prefix
        // applies. Otherwise a fixed-size type gets none and others two bytes: text for an int
        // column, with no width or terminator, gets 2.
        if (f.prefixLength == -1) {
            if (!f.terminator.isEmpty() || (f.hostLength > 0 && !FixedSize(f.hostType)))
                f.prefixLength = 0;
            else if (column && f.hostType == column->type)
                f.prefixLength = NativeField(*column, f.tableColumn).prefixLength;
            else
                f.prefixLength = FixedSize(f.hostType) ? 0 : 2;
        }
        fields << f;
    }
    return fields;
}

bool ReadTableColumns(Connection connection, BcpState& s) {
    // Drops results still pending on the connection, which would stand in the way of a new
    // statement.
    dbcancel(connection);
    // The condition is never true, so the server sends the column descriptions and no rows.
    const QByteArray statement = "select * from " + s.table + " where 1 = 2";
    if (dbcmd(connection, statement.constData()) != SUCCEED ||
        dblib::SqlExec(connection) != SUCCEED || dbresults(connection) != SUCCEED) {
        dbcancel(connection);
        return false;
    }
    const int n = dbnumcols(connection);
    for (int col = 1; col <= n; ++col) {
        BcpTableColumn c;
        c.name = dbcolname(connection, col);
        c.type = dbcoltype(connection, col);
        DBCOL info{};
        // DB-Library expects the caller to fill in the structure's size before the call.
        info.SizeOfStruct = sizeof info;
        // If the details cannot be had, the column keeps its defaults and counts as one that
        // allows NULL, which gives its native field a prefix.
        if (dbcolinfo(connection, CI_REGULAR, col, 0, &info) == SUCCEED) {
            c.nullable = info.Null;
            c.precision = info.Precision;
            c.scale = info.Scale;
        }
        c.charLength = dblib::ColumnCharLength(connection, col);
        c.maxLength = dbcollen(connection, col);
        c.unicode = dblib::ColumnIsUnicode(connection, col);
        s.columns.push_back(c);
    }
    dbcancel(connection);
    // A result without columns counts as a failure, so a stored state has at least one column.
    return n > 0;
}

// ---------------------------------------------------------------- host file, buffered

class HostFile {
public:
    // Closes the file on every way out of a copy, early returns included.
    ~HostFile() {
        if (file_) std::fclose(file_);
    }
    // Called once per object: an earlier handle would be overwritten without being closed.
    bool Open(const QString& name, const char* mode) {
        file_ = std::fopen(QFile::encodeName(name).constData(), mode);
        return file_ != nullptr;
    }
    // For writing, which goes straight to the stream; the buffer below serves reading.
    std::FILE* get() const { return file_; }
    // Makes n bytes readable at Data(); false at the end of the file (fewer left). The
    // buffer grows with what the file holds, never ahead of it on a length read from it.
    bool Need(std::size_t n) {
        // Enough is buffered already, so nothing moves. Otherwise the buffer may shift or be
        // reallocated, and pointers taken from Data() before the call are no longer valid.
        if (end_ - pos_ >= n) return true;
        // Moves the unread bytes to the front, so that the room of fields already consumed is used
        // again.
        if (pos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            pos_ = 0;
        }
        while (end_ < n) {
            // The first buffer is 1 MiB and a full one doubles, up to n plus 1 MiB. A prefix that
            // claims 3 GB therefore costs no more than about twice what the file really delivers,
            // as the next step comes after the last one has been filled.
            if (end_ == buffer_.size())
                buffer_.resize(std::min(std::max(buffer_.size() * 2, kChunk), n + kChunk));
            const std::size_t got =
                std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
            // Nothing read is either the end of the file or a failure; error_ stays 0 for the
            // plain end, which is how callers tell the two apart.
            if (got == 0) {
                error_ = std::ferror(file_) ? errno : 0;
                return false;
            }
            end_ += got;
        }
        return true;
    }
    const char* Data() const { return buffer_.data() + pos_; }
    std::size_t Available() const { return end_ - pos_; }
    // The caller must have made n bytes readable with Need or Find; there is no check here.
    void Skip(std::size_t n) { pos_ += n; }
    // True after a read failure too, so Error() has to be asked before taking this for a proper
    // end.
    bool AtEnd() { return !Need(1); }
    int Error() const { return error_; }
    // Offset of the terminator from Data(), reading on as needed; false when the file ends
    // before it.
    bool Find(const QByteArray& terminator, std::size_t& offset) {
        // Where the search resumes, counted from Data() and not from the buffer's start, so it
        // stays right when Need moves the bytes. The read position itself is not changed by a
        // search.
        std::size_t from = 0;
        const std::size_t t = static_cast<std::size_t>(terminator.size());
        for (;;) {
            if (Available() >= t) {
                const char* base = Data();
                const char* hit = std::search(base + from, base + Available(), terminator.begin(),
                                              terminator.end());
                // std::search gives back the end of the range when there is no match.
                if (hit != base + Available()) {
                    offset = static_cast<std::size_t>(hit - base);
                    return true;
                }
                // The last bytes may be the start of a terminator cut off by the read. With 10
                // bytes available and a terminator of 2, the search goes on at offset 9, so that
                // byte is compared again together with the next one.
                from = Available() >= t ? Available() - t + 1 : 0;
            }
            // Asks for one byte more than there is, which forces a read; that read takes as much
            // as the buffer has room for.
            if (!Need(Available() + 1)) return false;
        }
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    // The unread bytes are those from pos_ up to end_; what lies before pos_ has been consumed.
    std::size_t pos_ = 0, end_ = 0;
    // The errno of a failed read, or 0.
    int error_ = 0;
};

// Reads an n-byte number, n at most 4, lowest byte first: the bytes 2C 01 give 1, then 1 * 256 +
// 44 = 300.
std::uint32_t LittleEndian(const char* p, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(p[k]);
    return v;
}

// ---------------------------------------------------------------- copy in

enum class Field { Value, Null, End, Broken };

// NULL and an empty value both have no bytes, so the flag is what tells them apart. The library is
// given pointers into bytes, which must stay unchanged until the row has been sent.
struct FieldValue {
    std::vector<char> bytes;
    bool null = false;
};

// What a length prefix may say for a host field: a fixed-size type its size (decimal up to
// it), data of the column's own kind no more than the column holds. The rest of the file
// bounds every prefix.
struct PrefixRule {
    // The default sets no limit of its own.
    std::uint32_t most = 0xFFFFFFFFu;
    bool exact = false;
};

// Worked out once per field before the copy. The column may be null, for a field that goes to no
// column.
PrefixRule PrefixRuleOf(const BcpHostField& f, const BcpTableColumn* column) {
    PrefixRule rule;
    // A fixed size comes from the host type alone, whatever the column is: an int field must say
    // 4.
    if (const int size = FixedSize(f.hostType)) {
        rule.most = static_cast<std::uint32_t>(size);
        rule.exact = f.hostType != SYBDECIMAL && f.hostType != SYBNUMERIC;
    } else if (column && IsBinary(f.hostType) && IsBinary(column->type) &&
               column->type != SYBIMAGE && column->maxLength > 0) {
        rule.most = static_cast<std::uint32_t>(column->maxLength);
    } else if (column && IsCharacter(f.hostType) && IsCharacter(column->type) &&
               column->type != SYBTEXT && column->charLength > 0) {
        // UTF-8 takes up to four bytes a character.
        rule.most = static_cast<std::uint32_t>(
            std::min<std::int64_t>(std::int64_t{column->charLength} * 4, std::int64_t{0xFFFFFFFF}));
    }
    // A varchar(50) column allows 200 bytes. Text and image columns keep the open default, and so
    // does data of another kind, such as text for an int column, whose length says nothing about
    // whether the value fits.
    return rule;
}

// Reads one host field. End only before the first field of a row. A broken field whose
// length prefix cannot be right gets the reason in `why`.
Field ReadField(HostFile& in, const BcpHostField& f, const PrefixRule& rule, bool firstOfRow,
                FieldValue& out, QByteArray* raw, QString& why) {
    out.null = false;
    out.bytes.clear();
    // The end of the file is a proper end only between rows. Met inside a row it makes the field
    // broken, as the row is incomplete.
    if (firstOfRow && in.AtEnd()) return in.Error() ? Field::Broken : Field::End;
    std::size_t length = 0;
    bool nullByPrefix = false;
    // The first of these that applies sets the length: prefix, terminator, the type's size, the
    // given width.
    if (f.prefixLength > 0) {
        const int p = f.prefixLength;
        if (!in.Need(static_cast<std::size_t>(p))) return Field::Broken;
        const std::uint32_t n = LittleEndian(in.Data(), p);
        if (raw) raw->append(in.Data(), p);
        in.Skip(static_cast<std::size_t>(p));
        // 255 for one byte and 65,535 for two. Four bytes are handled apart because shifting a
        // 32-bit value by 32 is undefined.
        const std::uint32_t allOnes = p == 4 ? 0xFFFFFFFFu : (1u << (8 * p)) - 1;
        // For a two-byte varchar prefix without terminator, 65,535 is NULL, 0 is an empty string
        // and 5 means five bytes. Where the type has a fixed size, or a terminator follows as
        // well, 0 is NULL too.
        nullByPrefix =
            n == allOnes || (n == 0 && (FixedSize(f.hostType) || !f.terminator.isEmpty()));
        // With a terminator as well, the prefix gives the length and the terminator follows.
        length = nullByPrefix ? 0 : n;
        const QString says =
            QStringLiteral("the length prefix of column %1 says %2 bytes")
                .arg(f.columnName.isEmpty() ? QStringLiteral("(none)") : f.columnName)
                .arg(n);
        // NULL has length 0 by now and passes both tests. The check comes before the data is asked
        // for, so a senseless length is refused without reading on through the file.
        if (length > rule.most || (rule.exact && length > 0 && length != rule.most)) {
            why = says + (rule.exact ? QStringLiteral(", while its type takes %1")
                                     : QStringLiteral(", more than the column holds (%1 bytes)"))
                             .arg(rule.most);
            return Field::Broken;
        }
        // With a read failure the reason stays empty, since CopyIn then reports the I/O error.
        // Otherwise what is left in the buffer is the whole rest of the file.
        if (length > 0 && !in.Need(length)) {
            if (!in.Error())
                why = says + QStringLiteral(", more than the rest of the file (%1 bytes)")
                                 .arg(in.Available());
            return Field::Broken;
        }
    } else if (!f.terminator.isEmpty()) {
        // The length leaves out the terminator, which is still unread and is checked and skipped
        // further down.
        if (!in.Find(f.terminator, length)) return Field::Broken;
    } else if (FixedSize(f.hostType)) {
        length = static_cast<std::size_t>(FixedSize(f.hostType));
    } else if (f.hostLength > 0) {
        length = static_cast<std::size_t>(f.hostLength);
    }
    if (length > 0) {
        // Matters for fixed sizes and widths; after a prefix or a search the bytes are in the
        // buffer already.
        if (!in.Need(length)) return Field::Broken;
        out.bytes.assign(in.Data(), in.Data() + length);
        // The field's bytes just as they stand in the file, for the error file.
        if (raw) raw->append(in.Data(), static_cast<qsizetype>(length));
        in.Skip(length);
    }
    if (!f.terminator.isEmpty()) {
        const auto t = static_cast<std::size_t>(f.terminator.size());
        // Found already when the field was searched for; after a prefix this is the test that the
        // length and the terminator agree.
        if (!in.Need(t) || std::memcmp(in.Data(), f.terminator.constData(), t) != 0)
            return Field::Broken;
        if (raw) raw->append(f.terminator);
        in.Skip(t);
    }
    // A fixed-width character field is filled with blanks, and one of blanks only is NULL.
    if (f.prefixLength <= 0 && f.terminator.isEmpty() && IsCharacter(f.hostType))
        while (!out.bytes.empty() && out.bytes.back() == ' ') out.bytes.pop_back();
    if (f.prefixLength > 0) {
        // A length of 0 is an empty value; NULL has a length of all ones.
        out.null = nullByPrefix;
    } else if (out.bytes.size() == 1 && out.bytes[0] == '\0' && IsCharacter(f.hostType)) {
        // An empty string is written as a single NUL, since an empty field is NULL.
        out.bytes.clear();
        out.null = false;
    } else {
        // Without a prefix, no bytes means NULL: between two terminators with nothing in between
        // there is no value.
        out.null = out.bytes.empty();
    }
    return Field::Value;
}

class ErrorFile {
public:
    ErrorFile(Connection connection, const QString& name) : connection_(connection), name_(name) {}
    // The file is created with the first rejected row, so a copy without bad rows leaves none
    // behind. If it cannot be opened, that is raised once and later rows are passed over in
    // silence, while the copy goes on.
    void Write(std::int64_t row, const QString& why, const QByteArray& raw) {
        if (name_.trimmed().isEmpty() || failed_) return;
        if (!file_.get() && !file_.Open(name_, "wb")) {
            failed_ = true;
            Raise(connection_, EXNONFATAL, SYBEBUOE,
                  QStringLiteral("Unable to open error file ") + name_, errno);
            return;
        }
        // A line such as "#@ Row 7: the row was not sent @#", followed by the row's own bytes.
        const QByteArray head = "#@ Row " + QByteArray::number(static_cast<qlonglong>(row)) + ": " +
                                why.toUtf8() + " @#\n";
        std::fwrite(head.constData(), 1, static_cast<std::size_t>(head.size()), file_.get());
        std::fwrite(raw.constData(), 1, static_cast<std::size_t>(raw.size()), file_.get());
        // Keeps the next heading at the start of a line when the row does not end with a line feed
        // itself.
        if (!raw.endsWith('\n')) std::fputc('\n', file_.get());
    }

private:
    Connection connection_;
    QString name_;
    HostFile file_;
    bool failed_ = false;
};

// UTF-8 text to UTF-16LE, in place.
void ToUtf16(std::vector<char>& bytes) {
    // The decoded text is a copy, so the bytes can be resized and overwritten while it is read.
    // Bytes that are not valid UTF-8 become replacement characters.
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(text.size()) * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Low byte first: the two UTF-8 bytes C3 A9 become E9 00. A character outside the basic
        // plane is two units and takes four bytes.
        const char16_t unit = text[i].unicode();
        bytes[static_cast<std::size_t>(2 * i)] = static_cast<char>(unit & 0xFF);
        bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>(unit >> 8);
    }
}

// Counts the bytes that begin a character, leaving out the continuation bytes, whose top bits are
// 10. The three bytes 6E C3 A9 count as 2.
std::int64_t Utf8Length(const char* p, std::size_t n) {
    std::int64_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) ++count;
    return count;
}

// Opens the host data file; raises the library's error when it cannot.
bool OpenDataFile(Connection connection, const BcpState& s, const char* mode, HostFile& file) {
    if (file.Open(s.dataFile, mode)) return true;
    Raise(connection, EXRESOURCE, SYBEBCUO,
          QStringLiteral("Unable to open host data-file ") + s.dataFile, errno);
    return false;
}

// Reads, checks and sends one row at a time. *rows receives the number of committed rows once the
// loop has run; the early returns before it leave *rows alone.
bool CopyIn(Connection connection, BcpState& s, std::int32_t* rows,
            const std::function<void(std::int64_t)>& progress) {
    const QList<BcpHostField> fields = EffectiveFields(s);
    for (qsizetype k = 0; k < fields.size(); ++k) {
        const BcpHostField& f = fields[k];
        // Such a field would take no bytes from the file and could never move the copy forward. A
        // default prefix has been resolved by now, so this concerns an explicit 0.
        if (f.prefixLength <= 0 && f.terminator.isEmpty() && !FixedSize(f.hostType) &&
            f.hostLength <= 0) {
            Raise(connection, EXUSER, SYBEBCFO,
                  QStringLiteral("Host field %1 has neither a length, a prefix nor a terminator")
                      .arg(k + 1));
            return false;
        }
    }
    // Stands in the same order as the fields, so one index serves both.
    std::vector<PrefixRule> rules;
    for (const BcpHostField& f : fields)
        rules.push_back(PrefixRuleOf(
            f, f.tableColumn >= 1 && f.tableColumn <= static_cast<int>(s.columns.size())
                   ? &s.columns[static_cast<std::size_t>(f.tableColumn - 1)]
                   : nullptr));
    HostFile in;
    // Opened before the library is told of the copy, so that a file that cannot be opened leaves
    // no bulk copy begun on the connection.
    if (!OpenDataFile(connection, s, "rb", in)) return false;
    // Without a host file name the library takes its rows from program memory, through bcp_bind
    // and bcp_sendrow.
    if (bcp_init(connection, s.table.constData(), nullptr, nullptr, DB_IN) != SUCCEED) return false;
    if (s.keepIdentity) bcp_control(connection, BCPKEEPIDENTITY, 1);
    // bcp_bind wants an address before there is any data; the real one is set for each row with
    // bcp_colptr. NULL values point here too.
    static BYTE placeholder = 0;
    for (const BcpHostField& f : fields) {
        // A field for no column is read from the file, to get past it, and then dropped.
        if (f.tableColumn <= 0) continue;
        if (f.tableColumn > static_cast<int>(s.columns.size())) {
            Raise(connection, EXUSER, SYBECNOR, QStringLiteral("Column number out of range"));
            return false;
        }
        if (bcp_bind(connection, &placeholder, 0, 0, nullptr, 0, f.hostType, f.tableColumn) !=
            SUCCEED)
            return false;
    }
    ErrorFile errors(connection, s.errorFile);
    // One slot per field, used again for each row, which saves allocating them anew.
    std::vector<FieldValue> values(static_cast<std::size_t>(fields.size()));
    std::vector<char> scratch(64);
    QByteArray raw;
    // The raw bytes of a row are gathered only when there is an error file to write them to.
    QByteArray* rawOrNull = s.errorFile.trimmed().isEmpty() ? nullptr : &raw;
    // rowNumber counts complete rows read, sent those the library took, inBatch the part of them
    // not yet committed, and committed those the server has confirmed.
    std::int64_t rowNumber = 0, sent = 0, inBatch = 0, committed = 0, errorCount = 0;
    bool ok = true;
    bool batchFailed = false;
    for (;;) {
        // Tested before reading, so nothing past the last wanted row is parsed and damage there
        // does no harm.
        if (s.last > 0 && rowNumber >= s.last) break;
        raw.clear();
        Field state = Field::Value;
        QString why;
        // Stops at the first field that gives no value. Only field 0 may report the end of the
        // file.
        for (qsizetype k = 0; k < fields.size() && state == Field::Value; ++k) {
            const auto at = static_cast<std::size_t>(k);
            state = ReadField(in, fields[k], rules[at], k == 0, values[at], rawOrNull, why);
        }
        if (state == Field::End) break;
        if (state == Field::Broken) {
            // The layout cannot be trusted past this row: the copy stops.
            const QString row = QStringLiteral(" at row %1").arg(rowNumber + 1);
            // A read failure comes first, as it also looks like a short file; then a prefix with a
            // reason; what remains is a row cut short or a terminator that is not where it
            // belongs.
            if (in.Error())
                Raise(connection, EXRESOURCE, SYBEBCRE,
                      QStringLiteral("I/O error while reading bcp data-file") + row, in.Error());
            else if (!why.isEmpty())
                Raise(connection, EXUSER, SYBEBCIS,
                      QStringLiteral("Bad length in bcp data-file") + row + ": " + why);
            else
                Raise(connection, EXUSER, SYBEBEOF,
                      QStringLiteral("Unexpected EOF encountered in bcp datafile") + row);
            ok = false;
            break;
        }
        ++rowNumber;
        // Rows before the first wanted one still have to be parsed, because where a row ends is
        // known only from reading it. They are not checked and do not count as errors.
        if (rowNumber < s.first) continue;
        // Each value is checked before the row is sent: a row the library cannot convert
        // is left out and counted, and the copy stops once there are too many.
        QString rejected;
        for (qsizetype k = 0; k < fields.size() && rejected.isEmpty(); ++k) {
            const BcpHostField& f = fields[k];
            const FieldValue& v = values[static_cast<std::size_t>(k)];
            // NULL has nothing to measure or convert.
            if (f.tableColumn <= 0 || v.null) continue;
            const BcpTableColumn& c = s.columns[static_cast<std::size_t>(f.tableColumn - 1)];
            // Text for a character column needs no conversion, but its length is compared in
            // characters: five accented letters fit a varchar(5) although they take ten bytes.
            if (IsCharacter(f.hostType) && IsCharacter(c.type)) {
                if (c.type != SYBTEXT && c.charLength > 0 &&
                    Utf8Length(v.bytes.data(), v.bytes.size()) > c.charLength)
                    rejected = QStringLiteral("the value of column %1 is too long")
                                   .arg(QString::fromUtf8(c.name));
            } else if (f.hostType != c.type && !(c.type == SYBTEXT && IsCharacter(f.hostType))) {
                // Converted here for every type, image too: a value that the library fails
                // to convert inside bcp_sendrow leaves the load out of step and loses it.
                scratch.resize(std::max<std::size_t>(64, v.bytes.size() * 2 + 8));
                // Decimal and numeric columns need their own precision and scale as the target, so
                // that a value that does not fit them fails here.
                DBTYPEINFO target{c.precision, c.scale};
                const bool exact = c.type == SYBDECIMAL || c.type == SYBNUMERIC;
                // Only the sign of the result is used. The converted value in scratch is dropped,
                // and the library is given the original bytes with their host type.
                if (dbconvert_ps(connection, f.hostType,
                                 reinterpret_cast<const BYTE*>(v.bytes.data()),
                                 static_cast<DBINT>(v.bytes.size()), c.type,
                                 reinterpret_cast<BYTE*>(scratch.data()),
                                 static_cast<DBINT>(scratch.size()), exact ? &target : nullptr) < 0)
                    rejected = QStringLiteral("the value of column %1 cannot be converted")
                                   .arg(QString::fromUtf8(c.name));
            }
        }
        // From here on the values are changed, so this has to come after the checks: ToUtf16 would
        // upset the character count, which expects UTF-8.
        if (rejected.isEmpty()) {
            for (qsizetype k = 0; k < fields.size(); ++k) {
                const BcpHostField& f = fields[k];
                if (f.tableColumn <= 0) continue;
                FieldValue& v = values[static_cast<std::size_t>(k)];
                // The library sends program data to the server as it is: text for an N
                // column has to be UTF-16 already, or the server reads UTF-8 as UTF-16.
                if (!v.null && !v.bytes.empty() && IsCharacter(f.hostType) &&
                    s.columns[static_cast<std::size_t>(f.tableColumn - 1)].unicode)
                    ToUtf16(v.bytes);
                // Length 0 is NULL to the library; an empty string or binary value goes as a
                // terminated "".
                static BYTE empty[1] = {0};
                const bool isEmpty =
                    !v.null && v.bytes.empty() && (IsCharacter(f.hostType) || IsBinary(f.hostType));
                // Set again for each row, since a vector may have moved its bytes when it was
                // filled or converted.
                bcp_colptr(connection,
                           v.null    ? &placeholder
                           : isEmpty ? empty
                                     : reinterpret_cast<BYTE*>(v.bytes.data()),
                           f.tableColumn);
                // The length in bytes after conversion: five plain letters for an N column give
                // 10. NULL gives 0 and an empty value -1.
                bcp_collen(connection,
                           v.null || v.bytes.empty() ? (isEmpty ? -1 : 0)
                                                     : static_cast<DBINT>(v.bytes.size()),
                           f.tableColumn);
            }
            // A row refused at this point is treated like one that failed the checks: logged,
            // counted and passed over.
            if (bcp_sendrow(connection) != SUCCEED)
                rejected = QStringLiteral("the row was not sent");
        }
        if (!rejected.isEmpty()) {
            errors.Write(rowNumber, rejected, raw);
            // With a limit of 0 the first bad row stops the copy. Good rows sent before it are
            // still committed by bcp_done below.
            if (++errorCount > s.maxErrors) {
                ok = false;
                break;
            }
            continue;
        }
        ++sent;
        ++inBatch;
        // With a batch of 1000 and 2500 good rows, commits follow rows 1000 and 2000, and bcp_done
        // commits the last 500. Rejected rows do not fill a batch.
        if (s.batch > 0 && inBatch >= s.batch) {
            if (bcp_batch(connection) < 0) {
                // The library has ended the copy itself.
                batchFailed = true;
                ok = false;
                inBatch = 0;
                break;
            }
            // Moves only after the server's answer, so the rows of a failed batch are not reported
            // as copied.
            committed = sent;
            inBatch = 0;
        }
        // Counts rows sent, which may run ahead of those committed.
        if (progress) progress(sent);
    }
    // Ends the last batch (its rows are committed unless the server refuses one of them).
    if (!batchFailed) {
        // Called after an early stop as well, to end the library's copy and keep the good rows. If
        // it fails, the count stays at the last batch that went through.
        if (bcp_done(connection) < 0)
            ok = false;
        else
            committed += inBatch;
    }
    // The last report gives the committed rows and can be lower than the one before it.
    if (progress) progress(committed);
    *rows = static_cast<std::int32_t>(std::min<std::int64_t>(committed, INT32_MAX));
    return ok;
}

// ---------------------------------------------------------------- copy out

// Civil date of a day count from 1900-01-01 (proleptic Gregorian).
void CivilDate(std::int64_t days, int& year, int& month, int& day) {
    // Years are counted from 1 March, which puts the leap day at the very end of a year, where it
    // shifts no month.
    std::int64_t z = days + 693901;  // days from 0000-03-01 to 1900-01-01
    // 146,097 days make 400 years, after which the calendar repeats. Negative values are rounded
    // down, not towards zero, so the day within the era is never negative.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The year within the era, with the leap days taken out. Day 0 has z 693901, so era 4, doe
    // 109513 and yoe 109440 / 365 = 299.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March as 0 to February as 11; 153 days is the length of five months in a row
    // from March. Day 0 has doy 306, so mp 10, which is January, and day 306 - 306 + 1 = 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the year that began in the March before, hence the 1: 299 +
    // 1600 + 1 = 1900.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Appends "yyyy-mm-dd hh:mm:ss.mmm" (smalldatetime without the milliseconds).
void AppendDateText(Connection connection, int type, const BYTE* data, DBINT length,
                    std::string& out) {
    DBDATETIME dt{};
    if (type == SYBDATETIME) {
        // Copied rather than read through a cast pointer, since the library's buffer may not be
        // aligned. A smalldatetime is converted first, so that the rest deals with one layout.
        std::memcpy(&dt, data, sizeof dt);
    } else {
        dbconvert(connection, type, data, length, SYBDATETIME, reinterpret_cast<BYTE*>(&dt),
                  sizeof dt);
    }
    int year = 0, month = 0, day = 0;
    CivilDate(dt.dtdays, year, month, day);
    // The time counts 1/300 seconds. This rounds to the nearest millisecond: 1 gives 11 / 3 = 3, 2
    // gives 21 / 3 = 7, and 299 gives 997.
    const std::int64_t ms = (static_cast<std::int64_t>(dt.dttime) * 10 + 1) / 3;
    char text[96];
    int n = 0;
    if (type == SYBDATETIME4)
        n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", year, month, day,
                          static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60));
    else
        n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                          static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                          static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    // A formatting failure gives a negative count, which appends nothing.
    out.append(text, static_cast<std::size_t>(std::max(n, 0)));
}

// A value of the library's buffer, which need not be aligned for T.
template <typename T>
T Unaligned(const BYTE* data) {
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// Numbers as text: integers and money exactly, floats in the shortest form that reads back
// to the same value. False for other types.
bool AppendNumberText(int type, const BYTE* data, std::string& out) {
    char text[64];
    char* end = text;
    // std::to_chars pays no attention to the locale, so the decimal sign is a point everywhere and
    // no digits are grouped.
    auto whole = [&](std::int64_t v) { end = std::to_chars(text, text + sizeof text, v).ptr; };
    switch (type) {
        case SYBINT1:
            whole(*data);
            break;
        case SYBBIT:
            whole(*data != 0);
            break;
        case SYBINT2:
            whole(Unaligned<std::int16_t>(data));
            break;
        case SYBINT4:
            whole(Unaligned<std::int32_t>(data));
            break;
        case SYBINT8:
            whole(Unaligned<std::int64_t>(data));
            break;
        case SYBFLT8:
            end = std::to_chars(text, text + sizeof text, Unaligned<double>(data)).ptr;
            break;
        case SYBREAL:
            // Formatted as a float on purpose: widened to double, 0.1 would come out as
            // 0.10000000149011612.
            end = std::to_chars(text, text + sizeof text, Unaligned<float>(data)).ptr;
            break;
        case SYBMONEY:
        case SYBMONEY4: {
            std::int64_t units = 0;
            if (type == SYBMONEY) {
                // The value is split into a signed high and an unsigned low half. The high half
                // goes through an unsigned type first, so that its sign does not spread before the
                // shift.
                const auto m = Unaligned<DBMONEY>(data);
                units = static_cast<std::int64_t>(
                    (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.mnyhigh)) << 32) |
                    m.mnylow);
            } else {
                units = Unaligned<std::int32_t>(data);
            }
            // In 1/10000; the sign is written once, also for values above -1.
            const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units)
                                                      : static_cast<std::uint64_t>(units);
            // For -0.5 the units are -5000, the magnitude 5000 and the text "-0.5000"; the whole
            // part alone, 0, would have lost the sign. Negating as unsigned also works for the
            // lowest possible value.
            if (units < 0) *end++ = '-';
            end = std::to_chars(end, text + sizeof text, magnitude / 10000).ptr;
            *end++ = '.';
            const auto frac = static_cast<unsigned>(magnitude % 10000);
            // Four digits with their leading zeros: 120500 units have the fraction 500, which
            // gives "12.0500".
            for (unsigned d = 1000; d > 0; d /= 10) *end++ = static_cast<char>('0' + frac / d % 10);
            break;
        }
        default:
            // Nothing has been appended, so the caller can go on to another conversion.
            return false;
    }
    out.append(text, static_cast<std::size_t>(end - text));
    return true;
}

// Appends the host form of a column value; false when it cannot be converted.
bool AppendHostValue(Connection connection, const BcpHostField& f, int type, const BYTE* data,
                     DBINT length, std::string& out) {
    // Data of the same kind is copied byte for byte; character data is not recoded here.
    if (f.hostType == type || (IsCharacter(f.hostType) && IsCharacter(type)) ||
        (IsBinary(f.hostType) && IsBinary(type))) {
        out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        return true;
    }
    // Comes before the library's conversion, so that numbers in a text file have the exact form
    // made above.
    if (IsCharacter(f.hostType) && AppendNumberText(type, data, out)) return true;
    if (IsCharacter(f.hostType) && (type == SYBDATETIME || type == SYBDATETIME4)) {
        AppendDateText(connection, type, data, length, out);
        return true;
    }
    // The library writes straight into the end of out; this remembers where the value starts, to
    // cut it to size or take it back.
    const std::size_t at = out.size();
    // Binary data as hexadecimal text needs two characters a byte, which sets the room; short
    // values get at least 64 bytes.
    const int size = IsCharacter(f.hostType) || IsBinary(f.hostType)
                         ? std::max<int>(64, length * 2 + 8)
                         : std::max(FixedSize(f.hostType), 1);
    out.resize(at + static_cast<std::size_t>(size));
    const DBINT n = dbconvert(connection, type, data, length, f.hostType,
                              reinterpret_cast<BYTE*>(out.data() + at), size);
    // Takes the reserved room away again, leaving out as it was.
    if (n < 0) {
        out.resize(at);
        return false;
    }
    out.resize(at + static_cast<std::size_t>(n));
    // A character destination is filled with blanks past a number's text.
    if (IsCharacter(f.hostType) && type != SYBCHAR)
        while (out.size() > at && out.back() == ' ') out.pop_back();
    return true;
}

// Builds whole records in memory and writes them in large pieces. *rows receives the number of
// rows that reached the file; returns before the result loop leave it alone.
bool CopyOut(Connection connection, BcpState& s, std::int32_t* rows,
             const std::function<void(std::int64_t)>& progress) {
    const QList<BcpHostField> fields = EffectiveFields(s);
    for (const BcpHostField& f : fields)
        if (f.tableColumn > static_cast<int>(s.columns.size())) {
            Raise(connection, EXUSER, SYBECNOR, QStringLiteral("Column number out of range"));
            return false;
        }
    HostFile out;
    // Creates the file, or empties an existing one, before the query is sent.
    if (!OpenDataFile(connection, s, "wb", out)) return false;
    // Records gather in one buffer of ours that goes to the file when it is full.
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    constexpr std::size_t kWriteChunk = 1 << 20;
    std::string buffer;
    // The extra room lets a short row run past the limit without another allocation.
    buffer.reserve(kWriteChunk + 4096);
    // rowNumber counts the rows received, appended those complete in the buffer, and inFile those
    // written to disk.
    std::int64_t rowNumber = 0, appended = 0, inFile = 0;
    bool ok = true;
    // Runs between rows, when the buffer holds complete records. inFile catches up with appended
    // only after the whole buffer went out; the stream is unbuffered, so success means the system
    // took the bytes.
    auto writeBuffer = [&] {
        if (buffer.empty()) return true;
        if (std::fwrite(buffer.data(), 1, buffer.size(), out.get()) != buffer.size()) {
            Raise(connection, EXRESOURCE, SYBEBCWE,
                  QStringLiteral("I/O error while writing bcp data-file"), errno);
            return false;
        }
        buffer.clear();
        inFile = appended;
        return true;
    };

    dbcancel(connection);
    // Lifts the server's limit on how much of a text or image value it returns, in the same batch
    // as the select so that it holds for it.
    const QByteArray statement = "set textsize 2147483647 select * from " + s.table;
    if (dbcmd(connection, statement.constData()) != SUCCEED ||
        dblib::SqlExec(connection) != SUCCEED)
        return false;
    bool done = false;
    RETCODE rc;
    while (!done && ok && (rc = dbresults(connection)) != NO_MORE_RESULTS) {
        if (rc != SUCCEED) {
            ok = false;
            break;
        }
        // A statement that returns no rows, such as the set, has a result without columns.
        if (dbnumcols(connection) == 0) continue;
        // Looked up once per result rather than for each row. A field for no column counts as
        // character and is written as NULL.
        std::vector<int> types;
        for (const BcpHostField& f : fields)
            types.push_back(f.tableColumn > 0 ? dbcoltype(connection, f.tableColumn) : SYBCHAR);
        std::string variant;
        STATUS row;
        while (!done && ok && (row = dbnextrow(connection)) != NO_MORE_ROWS) {
            if (row == FAIL) {
                ok = false;
                break;
            }
            // Passes over anything that is not an ordinary row of the table.
            if (row != REG_ROW) continue;
            ++rowNumber;
            if (rowNumber < s.first) continue;
            // If a field of this row fails, the buffer is cut back to here.
            const std::size_t rowStart = buffer.size();
            for (qsizetype k = 0; k < fields.size() && ok; ++k) {
                const BcpHostField& f = fields[k];
                const BYTE* data = f.tableColumn > 0 ? dbdata(connection, f.tableColumn) : nullptr;
                DBINT length = f.tableColumn > 0 ? dbdatlen(connection, f.tableColumn) : 0;
                int type = types[static_cast<std::size_t>(k)];
                // The pointer decides, not the length: data of length 0 is an empty value.
                const bool null = data == nullptr;
                // A sql_variant goes into a text field as a value of its base type: the
                // library's conversion would take the bytes for its own variant record.
                if (!null && type == token::Variant && IsCharacter(f.hostType)) {
                    if (!dblib::VariantColumnValue(connection, f.tableColumn, variant)) {
                        Raise(connection, EXUSER, SYBEBCIS,
                              QStringLiteral("Row %1: the base type of the sql_variant in column "
                                             "%2 cannot be read")
                                  .arg(rowNumber)
                                  .arg(f.columnName));
                        ok = false;
                        break;
                    }
                    // The first byte holds the base type and the value follows. data then points
                    // into variant, which is declared outside the row loop so that it outlives the
                    // use below.
                    type = static_cast<unsigned char>(variant[0]);
                    data = reinterpret_cast<const BYTE*>(variant.data()) + 1;
                    length = static_cast<DBINT>(variant.size()) - 1;
                }
                // Room for the prefix is kept now and filled in later, since the length in the
                // host's form is known only after the conversion.
                const std::size_t prefixAt = buffer.size();
                if (f.prefixLength > 0)
                    buffer.append(static_cast<std::size_t>(f.prefixLength), '\0');
                const std::size_t valueAt = buffer.size();
                if (!null && !AppendHostValue(connection, f, type, data, length, buffer)) {
                    ok = false;
                    break;
                }
                // An empty string in a field ended by a terminator is written as one NUL byte,
                // because ReadField takes an empty field for NULL and a single NUL for the empty
                // string.
                if (!null && f.prefixLength <= 0 && buffer.size() == valueAt &&
                    IsCharacter(f.hostType) && !f.terminator.isEmpty())
                    buffer.push_back('\0');
                if (f.prefixLength > 0) {
                    // This value is kept for NULL, so a real length has to stay below it: a
                    // one-byte prefix can give up to 254 bytes, and 255 is refused.
                    const std::uint32_t allOnes =
                        f.prefixLength == 4 ? 0xFFFFFFFFu : (1u << (8 * f.prefixLength)) - 1;
                    const std::size_t length = buffer.size() - valueAt;
                    // NULL has all ones, or 0 in one byte for a fixed-size type (whose length
                    // is never 0), as the reading side takes them.
                    std::uint32_t n = static_cast<std::uint32_t>(length);
                    if (null) {
                        n = f.prefixLength == 1 && FixedSize(f.hostType) ? 0u : allOnes;
                    } else if (length >= allOnes) {
                        // Cut to the prefix, the length would garble the rest of the file.
                        Raise(connection, EXUSER, SYBEBCIS,
                              QStringLiteral("Row %1: the value of column %2 has %3 bytes, more "
                                             "than a %4-byte length prefix can give")
                                  .arg(rowNumber)
                                  .arg(f.columnName)
                                  .arg(length)
                                  .arg(f.prefixLength));
                        ok = false;
                        break;
                    }
                    // Lowest byte first, as LittleEndian reads it: 300 in two bytes is 2C 01.
                    for (int b = 0; b < f.prefixLength; ++b)
                        buffer[prefixAt + static_cast<std::size_t>(b)] =
                            static_cast<char>((n >> (8 * b)) & 0xFF);
                } else if (f.terminator.isEmpty() && f.hostLength > 0 && !FixedSize(f.hostType)) {
                    // A fixed-width field: cut or filled to its length.
                    buffer.resize(valueAt + static_cast<std::size_t>(f.hostLength),
                                  IsCharacter(f.hostType) ? ' ' : '\0');
                } else if (null && FixedSize(f.hostType) && f.terminator.isEmpty()) {
                    // With nothing to mark a missing value, the field still has to keep its width
                    // or the fields after it would shift.
                    buffer.append(static_cast<std::size_t>(FixedSize(f.hostType)), '\0');
                }
                // Written after a NULL and after a prefixed value as well; ReadField expects it in
                // both cases.
                buffer.append(f.terminator.constData(),
                              static_cast<std::size_t>(f.terminator.size()));
            }
            if (!ok) {
                // Removes the half-built row, so that the final write puts out complete rows.
                buffer.resize(rowStart);
                break;
            }
            ++appended;
            if (progress) progress(appended);
            // Tested between rows, so a piece written to the file ends at the end of a row, and
            // one long row may take the buffer past the limit.
            if (buffer.size() >= kWriteChunk && !writeBuffer()) ok = false;
            if (s.last > 0 && rowNumber >= s.last) done = true;
        }
    }
    // Throws away rows not yet fetched when the copy stopped early, which leaves the connection
    // free for the next statement.
    dbcancel(connection);
    // The rows that were whole before a failure stay in the file and are counted.
    if (!writeBuffer()) ok = false;
    // The last report gives the rows in the file; earlier ones counted rows that were still in
    // memory.
    if (progress) progress(inFile);
    *rows = static_cast<std::int32_t>(std::min<std::int64_t>(inFile, INT32_MAX));
    return ok;
}

}  // namespace

bool BcpInit(Connection connection, const QString& table, const QString& dataFile,
             const QString& errorFile, int direction) {
    if (!connection) return false;
    auto connectionState = StateOf(connection);
    if (!connectionState) return NotInitialised(connection);
    {
        // The old copy goes first, so that after a failed call the connection has none and the
        // other functions report that, instead of working on an earlier table.
        std::lock_guard lock(connectionState->mutex);
        connectionState->bulkCopy.reset();
    }
    if (direction != DB_IN && direction != DB_OUT) {
        Raise(connection, EXPROGRAM, SYBEBDIO,
              QStringLiteral("Bad bulk-copy direction.  Must be either IN or OUT."));
        return false;
    }
    if (dataFile.isEmpty()) {
        Raise(connection, EXPROGRAM, SYBEBCVH,
              QStringLiteral("bcp_exec() may be called only after bcp_init() has been passed a "
                             "valid host file"));
        return false;
    }
    auto state = std::make_shared<BcpState>();
    // Quoted once here; the statements and bcp_init use this form as it is.
    state->table = QuoteQualifiedName(table.trimmed()).toUtf8();
    state->dataFile = dataFile;
    state->errorFile = errorFile;
    state->direction = direction;
    // Sends a query, so it runs without the mutex held.
    if (!ReadTableColumns(connection, *state)) return false;
    // The state becomes visible on the connection only when it is complete.
    std::lock_guard lock(connectionState->mutex);
    connectionState->bulkCopy = std::move(state);
    return true;
}

// Numbers below the range fall back to a default instead of failing: a negative error limit
// becomes 10, a first row below 1 becomes 1, and a negative last row or batch size becomes 0,
// which means no limit.
bool BcpControl(Connection connection, int option, std::int64_t value) {
    auto s = BulkStateOf(connection);
    if (!s) return NotInitialised(connection);
    switch (option) {
        case BCPMAXERRS:
            // 0 allows no bad row at all.
            s->maxErrors = value < 0 ? 10 : value;
            return true;
        case BCPFIRST:
            s->first = value < 1 ? 1 : value;
            return true;
        case BCPLAST:
            s->last = value < 0 ? 0 : value;
            return true;
        case BCPBATCH:
            s->batch = value < 0 ? 0 : value;
            return true;
        case BCPKEEPIDENTITY:
            s->keepIdentity = value != 0;
            return true;
        default:
            Raise(connection, EXPROGRAM, SYBEIFNB,
                  QStringLiteral("Illegal field number passed to bcp_control()"));
            return false;
    }
}

bool BcpColumns(Connection connection, int count) {
    auto s = BulkStateOf(connection);
    if (!s) return NotInitialised(connection);
    if (count < 1) {
        Raise(connection, EXUSER, SYBEBCFO,
              QStringLiteral("Bcp host-files must contain at least one column"));
        return false;
    }
    // Starts afresh: formats set earlier are dropped. From now on the native layout is no longer
    // used, so each field has to be described with BcpColfmt.
    s->announced = count;
    s->fields = QList<BcpHostField>(count);
    s->formatsSet = true;
    return true;
}

// Describes one host field, counted from 1. The checks come before anything is stored, so a
// refused call leaves the field as it was.
bool BcpColfmt(Connection connection, int field, int hostType, int prefixLength,
               std::int32_t hostLength, const QByteArray& terminator, int tableColumn) {
    auto s = BulkStateOf(connection);
    if (!s) return NotInitialised(connection);
    // BcpReadFmt sets the count too, so single fields can be changed after a format file has been
    // read.
    if (s->announced == 0) {
        Raise(connection, EXPROGRAM, SYBEBCBC,
              QStringLiteral("bcp_columns() must be called before bcp_colfmt()"));
        return false;
    }
    if (field < 1 || field > s->announced) {
        Raise(connection, EXUSER, SYBECNOR, QStringLiteral("Column number out of range"));
        return false;
    }
    if (!(prefixLength == -1 || prefixLength == 0 || prefixLength == 1 || prefixLength == 2 ||
          prefixLength == 4)) {
        Raise(connection, EXUSER, SYBEBCPREF,
              QStringLiteral("Illegal prefix length. Legal values are -1, 0, 1, 2 or 4."));
        return false;
    }
    if (terminator.size() > kMaxTerminatorLength) {
        Raise(
            connection, EXUSER, SYBEBCPREF,
            QStringLiteral("A terminator may be at most %1 bytes long").arg(kMaxTerminatorLength));
        return false;
    }
    // 0 is allowed and means the type of the table column, which is looked up when the copy runs.
    if (hostType != 0 && BcpTypeName(hostType).isEmpty()) {
        Raise(connection, EXUSER, SYBEUDTY, QStringLiteral("Unknown datatype encountered"));
        return false;
    }
    if (hostLength < -1) {
        Raise(connection, EXUSER, SYBEBCHLEN,
              QStringLiteral("host_collen should be greater than or equal to -1."));
        return false;
    }
    // A column number outside the table is not refused at this point; it simply leaves no column
    // to consult, and the copy itself reports a number that is too high.
    const BcpTableColumn* column =
        tableColumn >= 1 && tableColumn <= static_cast<int>(s->columns.size())
            ? &s->columns[static_cast<std::size_t>(tableColumn - 1)]
            : nullptr;
    // A field without prefix or terminator has no way to hold a NULL: written from a
    // nullable column it gets a prefix, and the format file says so.
    // A fixed-width character or binary field cannot tell NULL from blanks: it gets a
    // two-byte prefix.
    const int effectiveType = hostType == 0 && column ? column->type : hostType;
    // Applies to an explicit 0, as -1 gets its default later. A nullable int becomes prefix 1 and
    // a nullable varchar prefix 2; where a terminator is given, NULL can be written as an empty
    // field and nothing changes.
    if (s->direction == DB_OUT && column && column->nullable && prefixLength == 0 &&
        terminator.isEmpty()) {
        if (FixedSize(effectiveType))
            prefixLength = 1;
        else if (IsCharacter(effectiveType) || IsBinary(effectiveType))
            prefixLength = 2;
    }
    BcpHostField& f = s->fields[field - 1];
    // Stored as given, with 0 kept, so that the type is still resolved from the column later.
    f.hostType = hostType;
    f.prefixLength = prefixLength;
    f.hostLength = hostLength;
    f.terminator = terminator;
    f.tableColumn = tableColumn;
    f.columnName =
        tableColumn >= 1 && tableColumn <= static_cast<int>(s->columns.size())
            ? QString::fromUtf8(s->columns[static_cast<std::size_t>(tableColumn - 1)].name)
            : QString();
    return true;
}

bool BcpWriteFmt(Connection connection, const QString& fileName) {
    auto s = BulkStateOf(connection);
    if (!s) return NotInitialised(connection);
    // Formats that were set are written as they stand, and a default prefix is not resolved; only
    // a type of 0 is replaced by the column's. Without formats the file describes the native
    // layout.
    QList<BcpHostField> fields = s->formatsSet ? s->fields : EffectiveFields(*s);
    for (BcpHostField& f : fields)
        if (f.hostType == 0 && f.tableColumn >= 1 &&
            f.tableColumn <= static_cast<int>(s->columns.size()))
            f.hostType = s->columns[static_cast<std::size_t>(f.tableColumn - 1)].type;
    QFile file(fileName);
    const QByteArray text = FormatFileText(fields);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Raise(connection, EXRESOURCE, SYBEBUFF,
              QStringLiteral("Bcp: Unable to create format-file ") + fileName + ": " +
                  file.errorString());
        return false;
    }
    // Flushed here because a full disk may show only when buffered data goes out; closing the file
    // later would report nothing.
    if (file.write(text) != text.size() || !file.flush()) {
        Raise(connection, EXRESOURCE, SYBEBWFF,
              QStringLiteral("I/O error while writing bcp format-file: ") + file.errorString());
        return false;
    }
    return true;
}

// Parses into a local list and replaces the formats only once the entire file has been accepted,
// so a bad file leaves the earlier formats in force.
bool BcpReadFmt(Connection connection, const QString& fileName) {
    auto s = BulkStateOf(connection);
    if (!s) return NotInitialised(connection);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Raise(connection, EXRESOURCE, SYBEBUOF,
              QStringLiteral("Bcp: Unable to open format-file ") + fileName + ": " +
                  file.errorString());
        return false;
    }
    QList<BcpHostField> fields;
    QString why;
    if (!ParseFormatFile(file.readAll(), fields, why)) {
        Raise(connection, EXUSER, SYBEBRFF,
              QStringLiteral("I/O error while reading bcp format-file: ") + why);
        return false;
    }
    // One field out of range refuses the whole file. Column 0 is allowed and marks a field that
    // goes to no column.
    for (const BcpHostField& f : fields)
        if (f.tableColumn < 0 || f.tableColumn > static_cast<int>(s->columns.size()) ||
            f.terminator.size() > kMaxTerminatorLength) {
            Raise(connection, EXUSER, SYBEBIHC,
                  QStringLiteral("Incorrect host-column number found in bcp format-file"));
            return false;
        }
    s->announced = static_cast<int>(fields.size());
    s->fields = fields;
    s->formatsSet = true;
    return true;
}

// Holds a share of the state throughout the copy, so the state outlives a BcpInit that replaces
// it. The settings are not used up, and a second call copies again with the same ones.
bool BcpExec(Connection connection, std::int32_t* rows,
             const std::function<void(std::int64_t)>& progress) {
    auto s = BulkStateOf(connection);
    if (!s) return NotInitialised(connection);
    std::int32_t ignored = 0;
    // Lets the copy functions write the count without testing for null.
    if (!rows) rows = &ignored;
    BatchStarted(connection);
    // A field for no column has no type to borrow, and without one its length in the file could
    // not be worked out. The native layout needs no such test, as each of its fields has a column.
    if (s->formatsSet)
        for (qsizetype k = 0; k < s->fields.size(); ++k)
            if (s->fields[k].hostType == 0 && s->fields[k].tableColumn == 0) {
                Raise(connection, EXUSER, SYBEBCPCTYP,
                      QStringLiteral("bcp_colfmt(): If table_colnum is 0, host_type cannot be 0."));
                return false;
            }
    return s->direction == DB_IN ? CopyIn(connection, *s, rows, progress)
                                 : CopyOut(connection, *s, rows, progress);
}

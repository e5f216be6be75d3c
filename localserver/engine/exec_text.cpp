/*
 * Reads or rewrites a single text or image value that a text pointer names. runText has locateText
 * check the pointer and load the current value into a TextTarget, then sends a slice of it as a
 * row or builds a complete new value for storeText. A bulk WRITETEXT is done in two steps: runText
 * parks its target in pendingText_, pendingWriteText reports the type awaited, and writeTextData
 * stores the data when it arrives.
 */
#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "utf8_text.h"
#include "value_codec.h"

// READTEXT, WRITETEXT and UPDATETEXT through text pointers: 16 bytes naming the
// database, table, column and row (see Translator::textPointerSql).
namespace qsrv {

using namespace tsql;

namespace {

// Reads a little-endian number: the bytes 34 12 give 0x1234. The caller must make sure that at +
// bytes lies within the string. The cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended.
uint64_t readLe(const std::string& b, std::size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

const char* statementName(TextOp op) {
    return op == TextOp::Read ? "READTEXT" : op == TextOp::Write ? "WRITETEXT" : "UPDATETEXT";
}

// A length in the unit of the type: characters of text, bytes of image.
std::size_t lengthOf(const Value& v) {
    // Text is held as UTF-8, so "é" counts as 1 although it takes two bytes. A NULL has length 0.
    if (auto* s = std::get_if<std::string>(&v)) return types::utf8Length(*s);
    if (auto* b = std::get_if<Bytes>(&v)) return b->data.size();
    return 0;
}

// Offset and count use the units of lengthOf, and the offset must not lie past the end. For text
// they are turned into byte positions first: from "héllo", offset 1 and count 2 give bytes 1 to 4,
// which is "él".
Value slice(const Value& v, std::size_t offset, std::size_t count) {
    if (auto* s = std::get_if<std::string>(&v)) {
        const std::size_t from = types::utf8Offset(*s, offset);
        const std::size_t to = types::utf8Offset(*s, offset + count);
        return s->substr(from, to - from);
    }
    if (auto* b = std::get_if<Bytes>(&v)) return Bytes{b->data.substr(offset, count)};
    return v;
}

}  // namespace

// Finds the column, evaluates the pointer and loads the value. On false, out.error tells the
// caller what to do: with a number it still has to be sent, while an empty message means the error
// went out already. UPDATETEXT also uses this for its source column.
bool SessionImpl::locateText(const TextStmt& s, const ObjectName& tableName,
                             const std::string& column, const Expr& pointerExpr, TextTarget& out) {
    const char* what = statementName(s.op);
    if (!resolveObject(tableName, out.table, out.error, true)) return false;
    const TableColumn* col = nullptr;
    for (const auto& c : out.table.columns)
        if (equalsNoCase(c.name, column)) col = &c;
    if (!col) {
        out.error = makeError(207, 16, "Invalid column name '" + column + "'.");
        return false;
    }
    if (out.table.type != "U" || !types::isLobType(col->type.type)) {
        out.error = makeError(7133, 16,
                              std::string(what) +
                                  " is only allowed on a text or image column "
                                  "of a table; '" +
                                  column + "' is not one.");
        return false;
    }
    out.column = *col;
    Value p;
    ColumnType pt;
    if (!evaluate(pointerExpr, p, pt)) {
        out.error = Message{};  // sent already
        return false;
    }
    // A pointer that is not binary leaves this empty, fails the size test below and is reported as
    // 0x.
    std::string bytes;
    if (auto* b = std::get_if<Bytes>(&p)) bytes = b->data;
    if (isNull(p)) {
        out.error =
            makeError(7133, 16,
                      std::string("NULL textptr (text, ntext, or image pointer) passed to ") +
                          what + " function.");
        return false;
    }
    const int32_t dbid = databaseId(out.table.database).value_or(0);
    // Bytes 0-1 hold the database id, 2-5 the table id, 6-7 the column id and 8-15 the rowid. The
    // size test comes first because readLe does not check bounds. A pointer taken from another
    // column or table fails here even if its row exists.
    bool valid = bytes.size() == 16 && int64_t(readLe(bytes, 0, 2)) == dbid &&
                 int64_t(readLe(bytes, 2, 4)) == out.table.id &&
                 int(readLe(bytes, 6, 2)) == col->colid;
    if (valid) {
        out.rowid = int64_t(readLe(bytes, 8, 8));
        system::StmtPtr q(prepare("SELECT " + quoteIdent(col->name) + " FROM " +
                                  quoteIdent(out.table.schema) + "." + quoteIdent(out.table.name) +
                                  " WHERE rowid = ?1"));
        if (!q) {
            out.error = Message{};
            return false;
        }
        sqlite3_bind_int64(q.get(), 1, out.rowid);
        const int rc = step(q.get());
        // The row may have been deleted since the pointer was made; step then returns no row and
        // the pointer is refused like a malformed one.
        valid = rc == SQLITE_ROW;
        if (valid) out.value = types::readColumn(q.get(), 0, col->type);
        if (valid && isNull(out.value)) valid = false;  // no pointer before a first value
    }
    if (!valid) {
        std::string hex = "0x";
        static const char* digits = "0123456789abcdef";
        // The unsigned type keeps the index into digits from going negative. 0xa7 becomes "a7".
        for (unsigned char c : bytes) {
            hex.push_back(digits[c >> 4]);
            hex.push_back(digits[c & 15]);
        }
        out.error = makeError(7123, 16, "Invalid text, ntext, or image pointer value " + hex + ".");
        return false;
    }
    return true;
}

// Writes the complete value to the row, taking the write lock before the UPDATE is prepared.
// Errors met while binding and running are sent here, so callers only choose the flow with
// abortIfFatal.
bool SessionImpl::storeText(const TextTarget& t, const Value& v) {
    if (!lockForWrite(t.table.schema)) return false;
    system::StmtPtr q(prepare("UPDATE " + quoteIdent(t.table.schema) + "." +
                              quoteIdent(t.table.name) + " SET " + quoteIdent(t.column.name) +
                              " = ?1 WHERE rowid = ?2"));
    if (!q) return false;
    Message err;
    if (!types::bindValue(q.get(), 1, v, t.column.type, err)) {
        message(err);
        return false;
    }
    sqlite3_bind_int64(q.get(), 2, t.rowid);
    const int rc = step(q.get());
    if (rc != SQLITE_DONE) {
        Message m = sqliteError(rc, statementName(TextOp::Write));
        if (m.number) message(m);
        return false;
    }
    return true;
}

Flow SessionImpl::runText(const TextStmt& s) {
    TextTarget t;
    if (!locateText(s, s.table, s.column, *s.pointer, t)) {
        if (t.error.number) return fail(t.error);
        return abortIfFatal();
    }
    auto number = [&](const ExprPtr& e, std::optional<int64_t>& out) {
        out.reset();
        // An omitted argument and one that evaluates to NULL both leave out empty, so the defaults
        // below serve for both. False means the evaluation failed.
        return !e || evaluateInt(*e, out);
    };
    // The new data as a value of the column's type.
    auto dataValue = [&](const Expr& e, Value& out) {
        Value v;
        ColumnType type;
        if (!evaluate(e, v, type)) return false;
        return convertValue(v, type, t.column.type, out);
    };
    // In characters or bytes, according to the column; the offsets and counts below use the same
    // unit.
    const std::size_t length = lengthOf(t.value);
    switch (s.op) {
        case TextOp::Read: {
            std::optional<int64_t> offset, size;
            if (!number(s.offset, offset) || !number(s.length, size)) return abortIfFatal();
            const int64_t off = offset.value_or(0);
            int64_t count = size.value_or(0);
            // A size of 0, or none, asks for as much as textsize allows, or for the whole length
            // when textsize is not set.
            if (count == 0) count = options_.textsize > 0 ? options_.textsize : int64_t(length);
            // Only an explicit size has to fit: with length 10, offset 8 and size 3 give 11 and
            // fail, while size 0 leaves it to slice to stop at the end. An offset equal to the
            // length is accepted and reads nothing.
            if (off < 0 || count < 0 || std::size_t(off) > length ||
                (size.value_or(0) > 0 && std::size_t(off + count) > length))
                return fail(makeError(7124, 16,
                                      "The offset and length specified in the READTEXT statement "
                                      "is greater than the actual data length of " +
                                          std::to_string(length) + "."));
            Column c;
            c.name = t.column.name;
            c.type = t.column.type;
            c.tableName = t.table.name;
            sink_.columns({c}, {});
            sink_.row({slice(t.value, std::size_t(off), std::size_t(count))});
            sendDone(0, cur_cmd::kSelect, 1, true);
            return Flow::Next;
        }
        case TextOp::Write: {
            if (s.bulk) {
                // DB-Library's dbwritetext and CT-Library's ct_send_data: the data follows.
                pendingText_ = t;
                return Flow::Next;
            }
            Value v;
            if (!dataValue(*s.data, v)) return abortIfFatal();
            if (!storeText(t, v)) return abortIfFatal();
            return Flow::Next;
        }
        case TextOp::Update: {
            std::optional<int64_t> offset, remove;
            if (!number(s.offset, offset) || !number(s.length, remove)) return abortIfFatal();
            // Without an offset the new data is appended at the end.
            const int64_t off = offset.value_or(int64_t(length));
            if (off < 0 || std::size_t(off) > length)
                return fail(makeError(7116, 16,
                                      "Offset " + std::to_string(off) +
                                          " is not in the range of available text, ntext, or "
                                          "image data."));
            // Without a length, everything from the offset on is deleted. Larger values are cut to
            // what is there: with length 10 and offset 6, a request for 9 deletes 4.
            int64_t del = remove.value_or(int64_t(length) - off);
            if (del < 0) del = 0;
            del = std::min<int64_t>(del, int64_t(length) - off);
            // Stays empty when the statement gives neither data nor a source column, so that
            // UPDATETEXT then only deletes.
            Value inserted =
                t.column.type.type == SqlType::Image ? Value(Bytes{}) : Value(std::string());
            if (s.data) {
                if (!dataValue(*s.data, inserted)) return abortIfFatal();
            } else if (!s.sourceColumn.empty()) {
                TextTarget src;
                if (!locateText(s, s.sourceTable, s.sourceColumn, *s.sourcePointer, src)) {
                    if (src.error.number) return fail(src.error);
                    return abortIfFatal();
                }
                inserted = src.value;
            }
            // For "abcdef" with offset 2, length 3 and data "XY", head is "ab", tail is "f" and
            // the result is "abXYf".
            Value head = slice(t.value, 0, std::size_t(off));
            Value tail = slice(t.value, std::size_t(off + del), length);
            Value result;
            // locateText refuses NULL values, and head and tail are cut from the same value, so
            // they hold the same type and std::get on tail does not throw. Data that is NULL gives
            // no mid and adds nothing.
            if (auto* h = std::get_if<std::string>(&head)) {
                const auto* mid = std::get_if<std::string>(&inserted);
                result = *h + (mid ? *mid : std::string()) + std::get<std::string>(tail);
            } else {
                const auto* mid = std::get_if<Bytes>(&inserted);
                result = Bytes{std::get<Bytes>(head).data + (mid ? mid->data : std::string()) +
                               std::get<Bytes>(tail).data};
            }
            if (!storeText(t, result)) return abortIfFatal();
            return Flow::Next;
        }
    }
    return Flow::Next;
}

std::optional<SqlType> SessionImpl::pendingWriteText() const {
    if (!pendingText_) return std::nullopt;
    return pendingText_->column.type.type;
}

// Completes a bulk WRITETEXT as a request of its own, which is why it sets the sink, clears the
// failure flag and calls endRequest itself. pendingText_ must be set, since it is dereferenced
// without a test.
void SessionImpl::writeTextData(std::string data, ResultSink& sink) {
    system::LockWaiterScope waits(db_.get(), *this);
    sink_.target = &sink;
    sink_.lastWasDone = false;
    statementFailed_ = false;
    TextTarget t = std::move(*pendingText_);
    // Cleared before the write, so a failed store does not leave the session waiting for data
    // again.
    pendingText_.reset();
    Value v = t.column.type.type == SqlType::Image ? Value(Bytes{std::move(data)})
                                                   : Value(std::move(data));
    const bool ok = storeText(t, v);
    // The rollback and the lock update come before the done message, so the client hears of the
    // end only when they are finished.
    if (tx_.deadlockVictim()) rollbackDeadlockVictim();
    syncWriteLocks();
    sendDone(ok ? 0 : done_status::kError, cur_cmd::kNone, 0, false);
    endRequest();
}

}  // namespace qsrv

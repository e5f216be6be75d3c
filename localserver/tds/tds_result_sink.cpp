/*
 * Encodes results, messages and session changes as TDS tokens and hands them to the PacketWriter.
 * A DONE from done() is held in pending_, because its status must say whether more follows, and
 * that is known only when the next token or the end of the reply comes. beforeToken() releases it
 * ahead of another token, and endReply() writes the last one and closes the message. columns() or
 * knownColumns() must precede row(), as they build the writers that encode its values. Column
 * types and values are adapted to the client's protocol version on the way.
 */
#include "tds_result_sink.h"

#include "server_version.h"

#include "charset.h"
#include "type_codec.h"

namespace qsrv::tds {
namespace {

// Limits so a token's 16-bit length field cannot overflow.
std::string clipped(std::string_view utf8, size_t maxUnits) {
    std::string u16 = utf8ToUtf16le(utf8);
    // maxUnits counts UTF-16 units of two bytes, so a limit of 128 keeps 256 bytes. Limits up to
    // 255 also let the unit count fit a one-byte length field.
    if (u16.size() > maxUnits * 2) u16.resize(maxUnits * 2);
    return u16;
}

}  // namespace

TdsResultSink::TdsResultSink(PacketWriter& writer, uint32_t tdsVersion, std::string serverName)
    : writer_(writer), version_(tdsVersion), serverName_(std::move(serverName)) {}

// Something follows the held DONE after all, so it goes out with the more bit set. Callers run
// this before writing their first byte; later, the DONE would land inside their token.
void TdsResultSink::beforeToken() {
    if (pending_) {
        writeDone(*pending_, true);
        pending_.reset();
    }
    anyToken_ = true;
}

void TdsResultSink::message(const Message& m) {
    beforeToken();
    const std::string text = clipped(m.text, 16000);
    const std::string server = clipped(serverName_, 128);
    const std::string proc = clipped(m.procedure, 128);
    const bool wide = isTds72(version_);
    // Counts every byte after the length field itself. A text of 10 characters with empty server
    // and procedure names, for a 7.2 client, gives 8 + 20 + 1 + 1 + 4 = 34. With all three strings
    // at their limits it is 32526, which still fits 16 bits.
    const size_t length =
        4 + 1 + 1 + 2 + text.size() + 1 + server.size() + 1 + proc.size() + (wide ? 4 : 2);
    // Severity 10 and below goes out as information, anything higher as an error.
    writer_.u8(m.severity > 10 ? token::kError : token::kInfo);
    writer_.u16(static_cast<uint16_t>(length));
    writer_.u32(static_cast<uint32_t>(m.number));
    writer_.u8(m.state);
    writer_.u8(m.severity);
    // The inner length fields count UTF-16 units, while the token length above counts bytes.
    writer_.u16(static_cast<uint16_t>(text.size() / 2));
    writer_.put(text);
    writer_.u8(static_cast<uint8_t>(server.size() / 2));
    writer_.put(server);
    writer_.u8(static_cast<uint8_t>(proc.size() / 2));
    writer_.put(proc);
    if (wide) {
        writer_.u32(static_cast<uint32_t>(m.line));
    } else {
        writer_.u16(static_cast<uint16_t>(m.line));
    }
}

void TdsResultSink::columns(const std::vector<Column>& cols,
                            const std::vector<ComputeInfo>& computes) {
    beforeToken();
    // Has to come before the writing: the metadata is taken from the adapted columns_, and
    // computeColumns_ is emptied here so that the loop below does not append to the lists of an
    // earlier result.
    setColumns(cols);
    writer_.u8(token::kColMetadata);
    writer_.u16(static_cast<uint16_t>(columns_.size()));
    for (const Column& c : columns_) writeColumnData(writer_, c, version_);
    for (const ComputeInfo& info : computes) {
        auto& stored = computeColumns_[info.id];
        writer_.u8(token::kAltMetadata);
        writer_.u16(static_cast<uint16_t>(info.columns.size()));
        writer_.u16(info.id);
        writer_.u8(static_cast<uint8_t>(info.byColumns.size()));
        for (const uint16_t by : info.byColumns) writer_.u16(by);
        for (const ComputeColumn& cc : info.columns) {
            writer_.u8(static_cast<uint8_t>(cc.op));
            writer_.u16(cc.operand);
            const Column c = columnForVersion(cc.column, version_);
            writeColumnData(writer_, c, version_);
            stored.push_back(c);
        }
    }
}

// TABNAME then COLINFO. Table names in parts (owner, name) from 7.1 on.
void TdsResultSink::browseInfo(const std::vector<std::pair<std::string, std::string>>& tables,
                               const std::vector<BrowseColumn>& columns) {
    beforeToken();
    // Gathered in a string first, because the token's length goes out ahead of its content.
    std::string names;
    for (const auto& [owner, name] : tables) {
        // The number of name parts, each of which follows as a 16-bit unit count, low byte first,
        // and its text. Owner "dbo" with table "t" takes 1 + 2 + 6 + 2 + 2 = 13 bytes.
        names.push_back(2);
        for (const std::string* part : {&owner, &name}) {
            const std::string u = utf8ToUtf16le(*part);
            names.push_back(char((u.size() / 2) & 0xFF));
            names.push_back(char((u.size() / 2) >> 8));
            names += u;
        }
    }
    writer_.u8(token::kTabName);
    writer_.u16(static_cast<uint16_t>(names.size()));
    writer_.put(names);
    std::string info;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const BrowseColumn& c = columns[i];
        info.push_back(char(i + 1));
        info.push_back(char(c.table));
        // 0x04 expression, 0x20 named differently in its table
        info.push_back(char((c.table == 0 ? 0x04 : 0) | (c.realName.empty() ? 0 : 0x20)));
        if (!c.realName.empty()) {
            const std::string u = utf8ToUtf16le(c.realName);
            info.push_back(char(u.size() / 2));
            info += u;
        }
    }
    writer_.u8(token::kColInfo);
    writer_.u16(static_cast<uint16_t>(info.size()));
    writer_.put(info);
}

void TdsResultSink::setColumns(const std::vector<Column>& cols) {
    columns_.clear();
    writers_.clear();
    oldVariants_.clear();
    for (const Column& c : cols) {
        // Tests the type as given, before columnForVersion() adapts it. columns_ has not grown
        // yet, so its size is the index this column is about to get.
        if (c.type.type == SqlType::SqlVariant && !isTds73(version_))
            oldVariants_.push_back(columns_.size());
        columns_.push_back(columnForVersion(c, version_));
        writers_.emplace_back(columns_.back());
    }
    computeColumns_.clear();
}

void TdsResultSink::knownColumns(const std::vector<Column>& cols) {
    beforeToken();
    // The rows that follow still need their writers, although the client is sent no column
    // descriptions.
    setColumns(cols);
    writer_.u8(token::kColMetadata);
    writer_.u16(0xFFFF);  // no metadata: the client keeps what the cursor's open sent
}

void TdsResultSink::order(const std::vector<uint16_t>& columns) {
    beforeToken();
    writer_.u8(token::kOrder);
    // The length is in bytes, two for each column number.
    writer_.u16(static_cast<uint16_t>(2 * columns.size()));
    for (uint16_t c : columns) writer_.u16(c);
}

void TdsResultSink::row(const Row& given) {
    beforeToken();
    writer_.u8(token::kRow);
    const size_t n = writers_.size();
    static const Value kNull{};
    Row older;
    // The row is copied only when it has variants to convert for an older client; otherwise the
    // caller's row is written directly.
    if (!oldVariants_.empty()) {
        older = given;
        for (size_t k : oldVariants_)
            if (k < older.size()) older[k] = variantForVersion(older[k], version_);
    }
    const Row& values = oldVariants_.empty() ? given : older;
    // The common case: with no pointers and enough values, the loop needs no check per column.
    if (pointers_.empty() && values.size() >= n) {
        for (size_t k = 0; k < n; ++k) writers_[k].write(writer_, values[k], scratch_);
        return;
    }
    // A row shorter than the column list is filled up with kNull, because the client expects a
    // value for each column it was told of. Columns beyond the end of pointers_ get an empty
    // pointer.
    for (size_t k = 0; k < n; ++k)
        writers_[k].write(
            writer_, k < values.size() ? values[k] : kNull, scratch_,
            k < pointers_.size() ? std::string_view(pointers_[k]) : std::string_view());
    // The pointers belong to this row alone; left in place they would be sent with the next one
    // too.
    pointers_.clear();
}

void TdsResultSink::computeRow(uint16_t computeId, const Row& values) {
    beforeToken();
    writer_.u8(token::kAltRow);
    writer_.u16(computeId);
    const auto it = computeColumns_.find(computeId);
    if (it == computeColumns_.end()) return;
    static const Value kNull{};
    // The list that columns() stored under this id decides how many values go out, and missing
    // ones are sent as kNull.
    for (size_t k = 0; k < it->second.size(); ++k)
        writeValue(writer_, it->second[k],
                   k < values.size() ? variantForVersion(values[k], version_) : kNull, scratch_);
}

void TdsResultSink::done(DoneKind kind, uint16_t status, uint16_t curCmd, uint64_t rowCount) {
    beforeToken();
    const uint8_t t = kind == DoneKind::Done       ? token::kDone
                      : kind == DoneKind::DoneProc ? token::kDoneProc
                                                   : token::kDoneInProc;
    // Any earlier DONE was released by beforeToken(), so one slot is enough. The caller's more bit
    // is dropped, as writeDone() sets it from what really follows: after three calls and
    // endReply(), the first two DONEs carry it and the third does not.
    pending_ =
        PendingDone{t, static_cast<uint16_t>(status & ~done_status::kMore), curCmd, rowCount};
}

void TdsResultSink::writeDone(const PendingDone& d, bool more) {
    writer_.u8(d.token);
    writer_.u16(static_cast<uint16_t>(d.status | (more ? done_status::kMore : 0)));
    writer_.u16(d.curCmd);
    // The row count is 8 bytes wide from 7.2 on; older clients get its low 32 bits.
    if (isTds72(version_)) {
        writer_.u64(d.count);
    } else {
        writer_.u32(static_cast<uint32_t>(d.count));
    }
}

void TdsResultSink::returnStatus(int32_t status) {
    beforeToken();
    writer_.u8(token::kReturnStatus);
    writer_.u32(static_cast<uint32_t>(status));
}

void TdsResultSink::returnValue(uint16_t ordinal, const std::string& name, const Column& type,
                                const Value& value, bool output) {
    beforeToken();
    writer_.u8(token::kReturnValue);
    writer_.u16(ordinal);
    writeBVarchar(writer_, name);
    writer_.u8(output ? 0x01 : 0x00);
    // The user type, sent as 0, grew from 2 to 4 bytes in 7.2. A wrong width would shift
    // everything the client reads after it.
    if (isTds72(version_)) {
        writer_.u32(0);
    } else {
        writer_.u16(0);
    }
    // Type and value must be adapted together, since the value is encoded according to c.
    const Column c = columnForVersion(type, version_);
    writer_.u16(c.nullable ? 0x01 : 0x00);
    writeTypeInfo(writer_, c, version_, false);
    writeValue(writer_, c, variantForVersion(value, version_), scratch_);
}

void TdsResultSink::writeEnvString(uint8_t type, const std::string& newValue,
                                   const std::string& oldValue) {
    const std::string n = clipped(newValue, 255);
    const std::string o = clipped(oldValue, 255);
    writer_.u8(token::kEnvChange);
    // Type byte, then each string with its length byte. "master" replacing an empty value gives 1
    // + 1 + 12 + 1 + 0 = 15.
    writer_.u16(static_cast<uint16_t>(1 + 1 + n.size() + 1 + o.size()));
    writer_.u8(type);
    writer_.u8(static_cast<uint8_t>(n.size() / 2));
    writer_.put(n);
    writer_.u8(static_cast<uint8_t>(o.size() / 2));
    writer_.put(o);
}

void TdsResultSink::envChange(EnvChangeType type, const std::string& newValue,
                              const std::string& oldValue) {
    beforeToken();
    const auto t = static_cast<uint8_t>(type);
    switch (type) {
        case EnvChangeType::Collation:
            // The server has one collation, whatever text the caller passed.
            writer_.u8(token::kEnvChange);
            // The new value is the raw collation, its length counted in bytes, followed by a zero
            // length for the old value.
            writer_.u16(1 + 1 + sizeof kCollation + 1);
            writer_.u8(t);
            writer_.u8(sizeof kCollation);
            writer_.put(kCollation, sizeof kCollation);
            writer_.u8(0);
            return;
        case EnvChangeType::BeginTransaction:
        case EnvChangeType::CommitTransaction:
        case EnvChangeType::RollbackTransaction: {
            // These values are sent as raw bytes without conversion to UTF-16, so the length byte
            // counts bytes and the cut at 255 keeps it in range.
            const std::string n = newValue.substr(0, 255);
            const std::string o = oldValue.substr(0, 255);
            writer_.u8(token::kEnvChange);
            writer_.u16(static_cast<uint16_t>(1 + 1 + n.size() + 1 + o.size()));
            writer_.u8(t);
            writer_.u8(static_cast<uint8_t>(n.size()));
            writer_.put(n);
            writer_.u8(static_cast<uint8_t>(o.size()));
            writer_.put(o);
            return;
        }
        default:
            writeEnvString(t, newValue, oldValue);
            return;
    }
}

void TdsResultSink::loginAck(uint32_t tdsVersion) {
    beforeToken();
    static constexpr std::string_view kProgram = "Microsoft SQL Server";
    const std::string name = utf8ToUtf16le(kProgram);
    writer_.u8(token::kLoginAck);
    // Interface, version, name length, name and program version: the 20 characters of the name
    // take 40 bytes, so the length is 50.
    writer_.u16(static_cast<uint16_t>(1 + 4 + 1 + name.size() + 4));
    writer_.u8(1);  // SQL interface
    // The version goes out high byte first, unlike the integers written by u32(): 0x74000004 is
    // sent as 74 00 00 04.
    writer_.u8(static_cast<uint8_t>(tdsVersion >> 24));
    writer_.u8(static_cast<uint8_t>(tdsVersion >> 16));
    writer_.u8(static_cast<uint8_t>(tdsVersion >> 8));
    writer_.u8(static_cast<uint8_t>(tdsVersion));
    // A count of characters, not bytes; the name is plain ASCII, so its UTF-8 size serves.
    writer_.u8(static_cast<uint8_t>(kProgram.size()));
    writer_.put(name);
    static constexpr uint8_t kProgramVersion[4] = {server_version::kMajor, server_version::kMinor,
                                                   uint8_t(server_version::kBuild >> 8),
                                                   uint8_t(server_version::kBuild & 0xFF)};
    writer_.put(kProgramVersion, sizeof kProgramVersion);
}

void TdsResultSink::endReply() {
    if (pending_) {
        // Nothing follows, so the more bit stays clear and the client knows that the reply is
        // complete.
        writeDone(*pending_, false);
        pending_.reset();
    } else {
        // A reply must end in a DONE; a missing one would leave the client waiting.
        writeDone(PendingDone{token::kDone, 0, 0, 0}, false);
    }
    // Column state lasts for one reply; the next one has to announce its columns before it sends
    // rows.
    anyToken_ = false;
    columns_.clear();
    writers_.clear();
    computeColumns_.clear();
    writer_.end();
}

void TdsResultSink::attentionAck() {
    // The answer to a cancel is a final DONE with the attention bit, so it is written at once
    // instead of being held.
    writeDone(PendingDone{token::kDone, done_status::kAttention, 0, 0}, false);
    writer_.end();
}

}  // namespace qsrv::tds

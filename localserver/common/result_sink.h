#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sql_value.h"

namespace qsrv {

// A server message; severity 0..10 goes out as INFO, above 10 as ERROR.
struct Message {
    int32_t number = 0;
    uint8_t state = 1;
    uint8_t severity = 0;
    std::string text;
    std::string procedure;
    int32_t line = 1;
};

enum class DoneKind : uint8_t { Done, DoneProc, DoneInProc };

// DONE status bits. The TDS layer adds "more" itself: the engine never sets it.
namespace done_status {
inline constexpr uint16_t kMore = 0x0001;
inline constexpr uint16_t kError = 0x0002;
inline constexpr uint16_t kInTransaction = 0x0004;
inline constexpr uint16_t kCount = 0x0010;
inline constexpr uint16_t kAttention = 0x0020;
inline constexpr uint16_t kServerError = 0x0100;
}  // namespace done_status

// DONE "current command" values as SQL Server sends them.
namespace cur_cmd {
inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kSelect = 0xC1;
inline constexpr uint16_t kInsert = 0xC3;
inline constexpr uint16_t kDelete = 0xC4;
inline constexpr uint16_t kUpdate = 0xC5;
inline constexpr uint16_t kCreate = 0xC6;
inline constexpr uint16_t kDrop = 0xBF;
inline constexpr uint16_t kSetOption = 0xBE;
inline constexpr uint16_t kExecute = 0xE0;
inline constexpr uint16_t kDeclare = 0xE6;
inline constexpr uint16_t kBulkInsert = 0xF0;
}  // namespace cur_cmd

enum class EnvChangeType : uint8_t {
    Database = 1,
    Language = 2,
    CharSet = 3,
    PacketSize = 4,
    Collation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
    ResetAck = 18,
};

enum class ComputeOp : uint8_t { Count = 0x4B, Sum = 0x4D, Avg = 0x4F, Min = 0x51, Max = 0x52 };

struct ComputeColumn {
    ComputeOp op = ComputeOp::Count;
    uint16_t operand = 1;   // 1-based select-list column
    Column column;
};

struct ComputeInfo {
    uint16_t id = 1;
    std::vector<uint16_t> byColumns;   // 1-based select-list columns
    std::vector<ComputeColumn> columns;
};

// FOR BROWSE: where a result column comes from.
struct BrowseColumn {
    uint8_t table = 0;     // 1-based into the browse tables; 0 for an expression
    std::string realName;  // the table's name of the column, when the result renames it
};

// Where the engine writes what a request produces, in wire order. The TDS layer
// implements it by encoding tokens; tests implement it by recording them.
class ResultSink {
public:
    virtual ~ResultSink() = default;

    virtual void message(const Message& m) = 0;
    // Starts a result set: COLMETADATA, then for COMPUTE every ALTMETADATA.
    virtual void columns(const std::vector<Column>& cols,
                         const std::vector<ComputeInfo>& computes = {}) = 0;
    // Rows of columns the client already knows (a server cursor's fetch): no metadata on
    // the wire. Sinks that keep results take them as columns().
    virtual void knownColumns(const std::vector<Column>& cols) { columns(cols, {}); }
    // After columns() of a FOR BROWSE select: the tables (owner, name) and each column's
    // source.
    virtual void browseInfo(const std::vector<std::pair<std::string, std::string>>& tables,
                            const std::vector<BrowseColumn>& columns) {
        (void)tables;
        (void)columns;
    }
    // After columns(): the columns (1-based) the rows are sorted on.
    virtual void order(const std::vector<uint16_t>& columns) { (void)columns; }
    virtual void row(const Row& values) = 0;
    // The text pointers of the next row's text/image columns (empty: none), for the
    // clients that write text through them. Only sinks that send rows need them.
    virtual void textPointers(const std::vector<std::string>& pointers) { (void)pointers; }
    virtual void computeRow(uint16_t computeId, const Row& values) = 0;
    virtual void done(DoneKind kind, uint16_t status, uint16_t curCmd, uint64_t rowCount) = 0;
    virtual void returnStatus(int32_t status) = 0;
    virtual void returnValue(uint16_t ordinal, const std::string& name, const Column& type,
                             const Value& value, bool output) = 0;
    // Values are UTF-8 text; for transactions an 8-byte descriptor as raw bytes.
    virtual void envChange(EnvChangeType type, const std::string& newValue,
                           const std::string& oldValue) = 0;
};

}  // namespace qsrv

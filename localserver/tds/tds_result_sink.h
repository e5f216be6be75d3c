#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packet.h"
#include "result_sink.h"
#include "type_codec.h"

namespace qsrv::tds {

namespace token {
inline constexpr uint8_t kReturnStatus = 0x79;
inline constexpr uint8_t kColMetadata = 0x81;
inline constexpr uint8_t kAltMetadata = 0x88;
inline constexpr uint8_t kError = 0xAA;
inline constexpr uint8_t kInfo = 0xAB;
inline constexpr uint8_t kReturnValue = 0xAC;
inline constexpr uint8_t kTabName = 0xA4;
inline constexpr uint8_t kColInfo = 0xA5;
inline constexpr uint8_t kOrder = 0xA9;
inline constexpr uint8_t kLoginAck = 0xAD;
inline constexpr uint8_t kRow = 0xD1;
inline constexpr uint8_t kNbcRow = 0xD2;
inline constexpr uint8_t kAltRow = 0xD3;
inline constexpr uint8_t kEnvChange = 0xE3;
inline constexpr uint8_t kDone = 0xFD;
inline constexpr uint8_t kDoneProc = 0xFE;
inline constexpr uint8_t kDoneInProc = 0xFF;
}  // namespace token

// Encodes what the engine produces as TDS tokens of one reply, streaming packets
// out as they fill. The last DONE is held back until the reply ends, so that every
// DONE but the last carries the "more" bit.
class TdsResultSink : public ResultSink {
public:
    TdsResultSink(PacketWriter& writer, uint32_t tdsVersion, std::string serverName);

    void setTdsVersion(uint32_t v) { version_ = v; }

    void message(const Message& m) override;
    void columns(const std::vector<Column>& cols,
                 const std::vector<ComputeInfo>& computes = {}) override;
    void order(const std::vector<uint16_t>& columns) override;
    void knownColumns(const std::vector<Column>& cols) override;
    void browseInfo(const std::vector<std::pair<std::string, std::string>>& tables,
                    const std::vector<BrowseColumn>& columns) override;
    void row(const Row& values) override;
    void textPointers(const std::vector<std::string>& pointers) override { pointers_ = pointers; }
    void computeRow(uint16_t computeId, const Row& values) override;
    void done(DoneKind kind, uint16_t status, uint16_t curCmd, uint64_t rowCount) override;
    void returnStatus(int32_t status) override;
    void returnValue(uint16_t ordinal, const std::string& name, const Column& type,
                     const Value& value, bool output) override;
    void envChange(EnvChangeType type, const std::string& newValue,
                   const std::string& oldValue) override;

    void loginAck(uint32_t tdsVersion);
    // Writes the held-back DONE (or a plain one if the engine sent none) and ends the message.
    void endReply();
    // DONE with the attention bit, as a reply message of its own.
    void attentionAck();
    bool failed() const { return writer_.failed(); }

private:
    struct PendingDone {
        uint8_t token;
        uint16_t status;
        uint16_t curCmd;
        uint64_t count;
    };

    void beforeToken();
    // The result set's columns as this client reads them, with a writer for each.
    void setColumns(const std::vector<Column>& cols);
    void writeDone(const PendingDone& d, bool more);
    void writeEnvString(uint8_t type, const std::string& newValue, const std::string& oldValue);

    PacketWriter& writer_;
    uint32_t version_;
    std::string serverName_;
    std::vector<Column> columns_;
    std::vector<ColumnWriter> writers_;  // one per column of columns_
    std::vector<size_t> oldVariants_;    // sql_variant columns of a client before TDS 7.3
    std::map<uint16_t, std::vector<Column>> computeColumns_;
    std::optional<PendingDone> pending_;
    std::vector<std::string> pointers_;  // for the next row only
    bool anyToken_ = false;
    std::string scratch_;
};

}  // namespace qsrv::tds

/*
 * Turns what a session sends to its client into data that a test can assert on. RecordingSink
 * overrides the result callbacks, and each override appends one RecordedEvent to a single vector,
 * so the order of arrival is kept across all kinds. text() replays that vector as a transcript,
 * while errors(), infos(), rows(), dones() and lastColumns() pick out parts of it. EngineFixture
 * opens a server, gives it a default session and returns a filled sink for each batch, so a test
 * gets from SQL text to assertions in one call.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "convert.h"
#include "engine.h"
#include "result_sink.h"
#include "timestamp_text.h"
#include "type_names.h"

// Records everything a Session sends, in order, for the engine's tests.
struct RecordedEvent {
    // The kind decides which of the fields below were filled; the others keep their defaults, so a
    // reader must look at it first.
    enum Kind { Message, Columns, Row, ComputeRow, Done, ReturnStatus, ReturnValue, EnvChange };
    Kind kind = Message;
    qsrv::Message message;
    std::vector<qsrv::Column> columns;
    std::vector<qsrv::ComputeInfo> computes;
    qsrv::Row row;
    // Set for ComputeRow alone. The values of a compute row go into `row`, the field a plain row
    // uses too.
    uint16_t computeId = 0;
    qsrv::DoneKind doneKind = qsrv::DoneKind::Done;
    uint16_t status = 0, curCmd = 0;
    // Means something only when `status` has the kCount bit; text() tests that bit before it
    // prints the number.
    uint64_t count = 0;
    int32_t returnStatus = 0;
    std::string name, newValue, oldValue;
    qsrv::Value value;
};

class RecordingSink : public qsrv::ResultSink {
public:
    std::vector<RecordedEvent> events;

    // The overrides call this first and then fill in events.back(), so nothing else may be
    // appended between the two steps.
    void add(RecordedEvent::Kind k) {
        events.emplace_back();
        events.back().kind = k;
    }

    void message(const qsrv::Message& m) override {
        add(RecordedEvent::Message);
        events.back().message = m;
    }
    void columns(const std::vector<qsrv::Column>& cols,
                 const std::vector<qsrv::ComputeInfo>& computes) override {
        add(RecordedEvent::Columns);
        events.back().columns = cols;
        events.back().computes = computes;
    }
    void row(const qsrv::Row& values) override {
        add(RecordedEvent::Row);
        events.back().row = values;
    }
    void computeRow(uint16_t id, const qsrv::Row& values) override {
        add(RecordedEvent::ComputeRow);
        events.back().computeId = id;
        events.back().row = values;
    }
    void done(qsrv::DoneKind kind, uint16_t status, uint16_t curCmd, uint64_t count) override {
        add(RecordedEvent::Done);
        // The reference is good until the next add(), which may reallocate the vector.
        auto& e = events.back();
        e.doneKind = kind;
        e.status = status;
        e.curCmd = curCmd;
        e.count = count;
    }
    void returnStatus(int32_t status) override {
        add(RecordedEvent::ReturnStatus);
        events.back().returnStatus = status;
    }
    // Only the name and the value are kept. The unnamed arguments are dropped, so a returned
    // value's declared type cannot be checked through this sink.
    void returnValue(uint16_t, const std::string& name, const qsrv::Column&,
                     const qsrv::Value& value, bool) override {
        add(RecordedEvent::ReturnValue);
        events.back().name = name;
        events.back().value = value;
    }
    // The type of the change is not recorded: text() prints a transaction change in the same ENV
    // form as any other.
    void envChange(qsrv::EnvChangeType, const std::string& n, const std::string& o) override {
        add(RecordedEvent::EnvChange);
        events.back().newValue = n;
        events.back().oldValue = o;
    }

    // A compact transcript: one line per token, e.g. "COLS a:int b:varchar(3)?",
    // "ROW 1|'x'", "MSG 208/16: Invalid object name 'x'.", "DONE 1" (count), "DONE -" (no count),
    // "DONE! 0" (error bit); DONEINPROC/DONEPROC as "DONEINPROC"/"DONEPROC".
    std::string text() const {
        std::string out;
        for (const auto& e : events) {
            switch (e.kind) {
                case RecordedEvent::Message:
                    out += "MSG " + std::to_string(e.message.number) + "/" +
                           std::to_string(e.message.severity) + ": " + e.message.text + "\n";
                    break;
                case RecordedEvent::Columns:
                    out += "COLS";
                    // An unnamed column still prints its colon, so `select @a + 1` shows as "COLS
                    // :int?".
                    for (const auto& c : e.columns)
                        out += " " + c.name + ":" + qsrv::types::typeName(c.type) +
                               (c.nullable ? "?" : "");
                    out += "\n";
                    break;
                case RecordedEvent::Row:
                // Plain and compute rows share the cell loop and differ in the prefix only: "ROW
                // 15" against "COMPUTE 1 15".
                case RecordedEvent::ComputeRow: {
                    out += e.kind == RecordedEvent::Row
                               ? "ROW "
                               : "COMPUTE " + std::to_string(e.computeId) + " ";
                    // The bar goes before every cell but the first, so the cells 1 and 'x' give
                    // "1|'x'" with no bar at the end.
                    for (std::size_t i = 0; i < e.row.size(); ++i)
                        out += (i ? "|" : "") + show(e.row[i]);
                    out += "\n";
                    break;
                }
                case RecordedEvent::Done: {
                    out += e.doneKind == qsrv::DoneKind::Done       ? "DONE"
                           : e.doneKind == qsrv::DoneKind::DoneProc ? "DONEPROC"
                                                                    : "DONEINPROC";
                    // The error bit and the count bit are tested apart, so an error without a
                    // count prints "DONE! -" and one with a count of zero "DONE! 0".
                    if (e.status & qsrv::done_status::kError) out += "!";
                    out += (e.status & qsrv::done_status::kCount) ? " " + std::to_string(e.count)
                                                                  : " -";
                    out += "\n";
                    break;
                }
                case RecordedEvent::ReturnStatus:
                    out += "RETURN " + std::to_string(e.returnStatus) + "\n";
                    break;
                case RecordedEvent::ReturnValue:
                    out += "OUTPUT " + e.name + "=" + show(e.value) + "\n";
                    break;
                case RecordedEvent::EnvChange:
                    // The old value is left out. An empty new value leaves "ENV " with its
                    // trailing space, which expected transcripts have to include.
                    out += "ENV " + printable(e.newValue) + "\n";
                    break;
            }
        }
        return out;
    }

    // Transaction descriptors are 8 raw bytes: shown as hex.
    static std::string printable(const std::string& s) {
        // One control byte turns the whole string to hex. The loop variable is unsigned so that
        // bytes from 0x80 up do not count as negative and so as below 0x20.
        bool binary = false;
        for (unsigned char c : s) binary = binary || c < 0x20;
        if (!binary) return s;
        std::string out = "0x";
        static const char* d = "0123456789abcdef";
        for (unsigned char c : s) {
            // High half first: the byte 0x1f becomes "1f".
            out.push_back(d[c >> 4]);
            out.push_back(d[c & 15]);
        }
        return out;
    }

    // Strings are quoted so that the text '1' differs from the number 1, and the text 'NULL' from
    // a real NULL. Quotes inside a string are not doubled.
    static std::string show(const qsrv::Value& v) {
        using namespace qsrv;
        if (isNull(v)) return "NULL";
        if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
        if (auto* d = std::get_if<double>(&v)) return types::formatFloat(*d);
        if (auto* s = std::get_if<std::string>(&v)) return "'" + *s + "'";
        if (auto* d = std::get_if<Decimal>(&v)) return qsrv::formatDecimal(*d);
        if (auto* d = std::get_if<DateTime>(&v)) return types::formatDateTime(*d, 121);
        if (auto* t = std::get_if<Timestamp>(&v)) return timestampText(*t);
        if (auto* b = std::get_if<Bytes>(&v)) return types::formatBinary(*b);
        return "?";
    }

    // Severity 10 is the border: errors() takes what lies above it and infos() the rest, so each
    // message lands in exactly one of the two.
    std::vector<qsrv::Message> errors() const {
        std::vector<qsrv::Message> out;
        for (const auto& e : events)
            if (e.kind == RecordedEvent::Message && e.message.severity > 10)
                out.push_back(e.message);
        return out;
    }
    std::vector<qsrv::Message> infos() const {
        std::vector<qsrv::Message> out;
        for (const auto& e : events)
            if (e.kind == RecordedEvent::Message && e.message.severity <= 10)
                out.push_back(e.message);
        return out;
    }
    // Compute rows are left out, and the rows of several result sets follow each other without a
    // boundary; use text() where that matters.
    std::vector<qsrv::Row> rows() const {
        std::vector<qsrv::Row> out;
        for (const auto& e : events)
            if (e.kind == RecordedEvent::Row) out.push_back(e.row);
        return out;
    }
    // The pointers lead into `events`, so the sink must outlive them and record nothing more while
    // they are in use.
    std::vector<const RecordedEvent*> dones() const {
        std::vector<const RecordedEvent*> out;
        for (const auto& e : events)
            if (e.kind == RecordedEvent::Done) out.push_back(&e);
        return out;
    }
    // Searches from the end, so it finds the latest result set's columns; null when none was sent.
    // The pointer leads into `events` as well.
    const std::vector<qsrv::Column>* lastColumns() const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == RecordedEvent::Columns) return &it->columns;
        return nullptr;
    }
};

// A server in memory with one session, and a helper that runs a batch.
class EngineFixture {
public:
    // When the server does not open, both members stay null and the error text is dropped, so a
    // test asserts `session` before it runs anything.
    explicit EngineFixture(bool sample = false) {
        qsrv::ServerOptions o;
        o.saPassword = "Quillon-Test-1";
        o.sample = sample;
        std::string error;
        server = qsrv::Server::open(o, error);
        if (server) session = newSession();
    }
    // Uses `server` without a check, so it needs a fixture that opened. The caller owns the
    // session and must let go of it before the fixture ends.
    std::unique_ptr<qsrv::Session> newSession(const std::string& app = "test") {
        qsrv::SessionInfo info;
        info.login = "sa";
        info.appName = app;
        info.hostName = "testhost";
        // Affects how COMPUTE results arrive: a session test logs in under another interface name
        // and gets them as result sets of their own.
        info.clientInterface = "DB-Library";
        return server->createSession(info);
    }
    // Without `s` the batch runs on the fixture's own session. The token is local and nobody
    // cancels it, so the batch runs to its end.
    RecordingSink run(const std::string& sql, qsrv::Session* s = nullptr) {
        RecordingSink sink;
        qsrv::CancelToken cancel;
        (s ? s : session.get())->executeBatch(sql, sink, cancel);
        return sink;
    }

    std::unique_ptr<qsrv::Server> server;
    // Declared after `server` and therefore destroyed before it, so the session never outlives the
    // server that made it.
    std::unique_ptr<qsrv::Session> session;
};

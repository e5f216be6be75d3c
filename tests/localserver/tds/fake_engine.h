/*
 * Imitates an engine by choosing a scripted reply from the text of a batch and pushing it through
 * the ResultSink as columns, rows and a closing done. The server checks the login and creates the
 * sessions, handing each a reference to its one BulkStore, so the server must outlive them. Rows
 * from a bulk load land in that store, and a later "bulkrows" batch on any session of the same
 * server reads them back. RPC and transaction requests are answered from the request alone, with
 * nothing executed.
 */
#pragma once

#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine.h"

// A stand-in for the T-SQL engine that answers a few fixed batches, so the protocol
// layer can be tested on its own: "select 1", "types", "rows N", "waitfor", "error",
// "compute", "bulkrows" (the last bulk load), FMTONLY (the types' columns), "insert bulk";
// any other text comes back as one row holding its length and text.
namespace qsrv::fake {

// The numbers after the type are length, precision and scale. The order must match allTypeValues,
// which pairs with it by position; the bulk load and FMTONLY replies use these columns too.
inline std::vector<Column> allTypeColumns() {
    auto col = [](std::string name, SqlType t, int32_t len, uint8_t p = 0, uint8_t s = 0) {
        Column c;
        c.name = std::move(name);
        c.type = ColumnType{t, len, p, s};
        c.tableName = "types";
        return c;
    };
    return {col("ti", SqlType::TinyInt, 1),
            col("si", SqlType::SmallInt, 2),
            col("i", SqlType::Int, 4),
            col("bi", SqlType::BigInt, 8),
            col("b", SqlType::Bit, 1),
            col("r", SqlType::Real, 4),
            col("f", SqlType::Float, 8),
            col("m", SqlType::Money, 8),
            col("sm", SqlType::SmallMoney, 4),
            col("dt", SqlType::DateTime, 8),
            col("sdt", SqlType::SmallDateTime, 4),
            col("d", SqlType::Decimal, 9, 10, 2),
            col("n", SqlType::Numeric, 5, 5, 0),
            col("c", SqlType::Char, 5),
            col("vc", SqlType::VarChar, 10),
            col("t", SqlType::Text, 0x7FFFFFFF),
            col("bin", SqlType::Binary, 2),
            col("vb", SqlType::VarBinary, 4),
            col("img", SqlType::Image, 0x7FFFFFFF)};
}

// Several values sit at edges: 9007199254740993 is 2^53 + 1, which a double cannot hold, and the
// lowest int is written as a subtraction because 2147483648 does not fit an int. Times count 1/300
// seconds, so 55 * 60 * 300 is 00:55. Binary strings carry an explicit length, since a zero byte
// would otherwise end them.
inline Row allTypeValues() {
    return {int64_t{255},
            int64_t{-32768},
            int64_t{-2147483647 - 1},
            int64_t{9007199254740993},
            int64_t{1},
            1.5,
            -2.25,
            Decimal{12345678901, 4},    // 1234567.8901
            Decimal{123456, 4},         // 12.3456
            DateTime{45291, 11103900},  // 2024-01-02 10:16:53
            DateTime{45291, 55 * 60 * 300},
            Decimal{1234567890, 2},  // 12345678.90
            Decimal{-42, 0},
            std::string("ab   "),
            std::string("caf\xc3\xa9"),
            std::string("long text \xe2\x82\xac"),
            Bytes{std::string("\x01\x02", 2)},
            Bytes{std::string("\x00\xff", 2)},
            Bytes{std::string("\xde\xad\xbe\xef", 4)}};
}

// The last bulk load, shared by the sessions of one server so another connection can read it.
struct BulkStore {
    // Guards both fields below, which sessions on different threads may touch.
    std::mutex mutex;
    std::vector<Column> columns;
    std::vector<Row> rows;
};

class FakeSession : public Session {
public:
    explicit FakeSession(BulkStore& bulk) : bulk_(bulk) {}

    // Only the name "missing" fails, leaving the current database as it was; any other name, even
    // an empty one, is taken over.
    bool useDatabaseAtLogin(const std::string& name, Message& error) override {
        if (name == "missing") {
            error.number = 4060;
            error.severity = 11;
            error.text =
                "Cannot open database \"missing\" requested by the login. The login failed.";
            return false;
        }
        database_ = name;
        return true;
    }
    std::string currentDatabase() const override { return database_; }

    // Matching is case-sensitive and the first branch that fits wins, so the order of the tests
    // matters: "set FMTONLY ON" has to meet the FMTONLY branch before the one for "set ".
    void executeBatch(std::string_view sql, ResultSink& sink, CancelToken& cancel) override {
        std::string text(sql);
        // The cast is needed because isspace is undefined for negative char values, which bytes
        // above 0x7F can be.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (text == "select 1") {
            Column c;
            c.type = ColumnType{SqlType::Int, 4};
            c.nullable = false;
            sink.columns({c});
            sink.row({int64_t{1}});
            sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, 1);
        } else if (text == "types") {
            const auto cols = allTypeColumns();
            sink.columns(cols);
            sink.row(allTypeValues());
            // A second row with NULL in each column exercises the null form of every type.
            sink.row(Row(cols.size(), Null{}));
            sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, 2);
        } else if (text.rfind("rows ", 0) == 0) {
            // The text after "rows " must start with a number, or std::stol throws. "rows 2"
            // yields (0, 0, 0, 7) and (1, 2, -1, 7); zero or a negative number yields no rows.
            const long n = std::stol(text.substr(5));
            std::vector<Column> cols(4);
            for (size_t k = 0; k < cols.size(); ++k) cols[k].name = "c" + std::to_string(k + 1);
            sink.columns(cols);
            Row r(4);
            long k = 0;
            for (; k < n && !cancel.cancelled(); ++k) {
                r[0] = int64_t{k};
                r[1] = int64_t{k * 2};
                r[2] = int64_t{-k};
                r[3] = int64_t{7};
                sink.row(r);
            }
            // Reports k rather than n, so a cancelled batch gives the number of rows really sent.
            sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect,
                      static_cast<uint64_t>(k));
        } else if (text == "waitfor") {
            // The outcome of the wait is not looked at; the same done follows however it ends.
            cancel.waitFor(std::chrono::seconds(10));
            sink.done(DoneKind::Done, 0, cur_cmd::kNone, 0);
        } else if (text == "error") {
            // Two results in one batch: an error closed by a done with the error status, then an
            // ordinary message with its own done, showing that output continues after a failed
            // statement.
            Message m;
            m.number = 208;
            m.severity = 16;
            m.text = "Invalid object name 'nosuch'.";
            m.line = 3;
            sink.message(m);
            sink.done(DoneKind::Done, done_status::kError, cur_cmd::kSelect, 0);
            Message p;
            p.text = "after";
            sink.message(p);
            sink.done(DoneKind::Done, 0, cur_cmd::kNone, 0);
        } else if (text.find("FMTONLY ON") != std::string::npos) {
            // Columns without any row, and a done without a count.
            sink.columns(allTypeColumns());
            sink.done(DoneKind::Done, 0, cur_cmd::kSelect, 0);
        } else if (text.rfind("insert bulk", 0) == 0 || text.rfind("set ", 0) == 0) {
            // Merely acknowledged; the rows of a bulk insert arrive through bulkLoad.
            sink.done(DoneKind::Done, 0, cur_cmd::kNone, 0);
        } else if (text == "bulkrows") {
            // Held until the last row is sent, so a load on another session cannot replace the
            // rows midway.
            std::lock_guard lock(bulk_.mutex);
            sink.columns(bulk_.columns);
            for (const Row& r : bulk_.rows) sink.row(r);
            sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, bulk_.rows.size());
        } else if (text == "compute") {
            Column c;
            c.name = "x";
            // The sum is scripted, not calculated: rows 2 and 3 are followed by 5. The id 1 ties
            // computeRow to this description, and operand 1 names the first column.
            ComputeInfo info;
            info.id = 1;
            ComputeColumn cc;
            cc.op = ComputeOp::Sum;
            cc.operand = 1;
            cc.column.type = ColumnType{SqlType::Int, 4};
            info.columns.push_back(cc);
            sink.columns({c}, {info});
            sink.row({int64_t{2}});
            sink.row({int64_t{3}});
            sink.computeRow(1, {int64_t{5}});
            sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, 2);
        } else {
            Column len;
            len.name = "len";
            Column body;
            body.name = "text";
            body.type = ColumnType{SqlType::Text, 0x7FFFFFFF};
            sink.columns({len, body});
            // The length counts bytes after trailing white space is removed: "abc" followed by two
            // spaces gives 3.
            sink.row({static_cast<int64_t>(text.size()), text});
            sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kSelect, 1);
        }
    }

    // Sends the parameters back: one row of their values, output ones as RETURNVALUEs.
    void executeRpc(const RpcRequest& rpc, ResultSink& sink, CancelToken&) override {
        lastRpc = rpc;
        std::vector<Column> cols;
        Row values;
        for (const RpcParam& p : rpc.params) {
            Column c = p.type;
            c.name = p.name;
            // Any parameter may hold NULL, so the echoed column must allow it whatever its
            // declared type says.
            c.nullable = true;
            cols.push_back(c);
            values.push_back(p.value);
        }
        // A call without parameters gets no result set, just the status and the final done.
        if (!cols.empty()) {
            sink.columns(cols);
            sink.row(values);
            sink.done(DoneKind::DoneInProc, done_status::kCount, cur_cmd::kSelect, 1);
        }
        sink.returnStatus(0);
        uint16_t ordinal = 0;
        for (const RpcParam& p : rpc.params) {
            // Ordinals start at 1 and count input parameters too: if only the third is an output
            // one, it is returned as 3.
            ++ordinal;
            if (p.output) sink.returnValue(ordinal, p.name, p.type, p.value, true);
        }
        sink.done(DoneKind::DoneProc, 0, cur_cmd::kExecute, 0);
    }

    void transaction(const TransactionManagerRequest& tm, ResultSink& sink) override {
        // The explicit length keeps all eight bytes; without it the string would stop at the first
        // zero. Every transaction gets this same descriptor.
        const std::string descriptor("\x01\0\0\0\0\0\0\0", 8);
        const TransactionRequest req = tm.request;
        const bool beginNext = tm.beginNext;
        if (req == TransactionRequest::Begin) {
            sink.envChange(EnvChangeType::BeginTransaction, descriptor, "");
        } else {
            // The descriptor moves to the old-value place when a transaction ends. Any request
            // other than Begin or Commit is answered as a rollback, and beginNext adds a new begin
            // after it.
            sink.envChange(req == TransactionRequest::Commit ? EnvChangeType::CommitTransaction
                                                             : EnvChangeType::RollbackTransaction,
                           "", descriptor);
            if (beginNext) sink.envChange(EnvChangeType::BeginTransaction, descriptor, "");
        }
        sink.done(DoneKind::Done, 0, cur_cmd::kNone, 0);
    }

    // Says which reset it was asked for, as a PRINT.
    void resetConnection(bool keepTransaction, ResultSink& sink) override {
        // Sends no done, unlike the other methods that take a sink.
        Message m;
        m.text = keepTransaction ? "reset keeping the transaction" : "reset";
        sink.message(m);
    }

    std::optional<SqlType> pendingWriteText() const override { return std::nullopt; }
    void writeTextData(std::string, ResultSink& sink) override {
        sink.done(DoneKind::Done, 0, cur_cmd::kNone, 0);
    }

    // Does not depend on the text of the "insert bulk" batch that came before.
    std::vector<Column> pendingBulkColumns() const override { return allTypeColumns(); }

    // Each load replaces the previous one, and a cancelled load still stores the rows read so far.
    // The columns kept are those passed in by the caller, so "bulkrows" describes the rows as they
    // were received.
    void bulkLoad(const std::vector<Column>& wireColumns, const BulkRowSource& rows,
                  ResultSink& sink, CancelToken& cancel) override {
        std::vector<Row> received;
        Row r;
        while (!cancel.cancelled() && rows(r)) received.push_back(r);
        // Taken only after the source is drained, so a slow sender does not block other sessions.
        std::lock_guard lock(bulk_.mutex);
        bulk_.columns = wireColumns;
        bulk_.rows = std::move(received);
        sink.done(DoneKind::Done, done_status::kCount, cur_cmd::kBulkInsert, bulk_.rows.size());
    }

    // Holds the latest request only; executeRpc overwrites it.
    RpcRequest lastRpc;

private:
    std::string database_ = "master";
    BulkStore& bulk_;
};

class FakeServer : public Server {
public:
    explicit FakeServer(std::string password = "secret") : password_(std::move(password)) {}
    bool checkLogin(const std::string& login, const std::string& password) override {
        // Counted before the comparison, so failed checks show as well and a test can prove that a
        // login was refused without reaching this point.
        ++loginChecks;
        return login == "sa" && password == password_;
    }
    std::unique_ptr<Session> createSession(const SessionInfo& info) override {
        // Connections may create sessions from their own threads, so the list changes only under
        // the lock.
        std::lock_guard lock(mutex_);
        sessions.push_back(info);
        return std::make_unique<FakeSession>(bulk_);
    }
    const std::string& serverName() const override { return name_; }

    std::mutex mutex_;
    std::vector<SessionInfo> sessions;
    std::atomic<int> loginChecks{0};

private:
    std::string password_;
    std::string name_ = "QUILLON";
    BulkStore bulk_;
};

}  // namespace qsrv::fake

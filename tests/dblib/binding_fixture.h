/*
 * Gives the database tests a running server, ready-made logins and helpers that run a batch and
 * collect rows or messages. Each suite starts its own server, while the library and its message
 * handlers are set up once for the process. Before each test the stored server message and library
 * error are cleared, so a check sees only what its own test caused. Connections from Open stay
 * owned by the fixture; tests hold borrowed handles.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../base/recording_boxes.h"
#include "dblib/connection.h"
#include "dblib/dblib.h"
#include "dblib/server_messages.h"
#include "support/local_server.h"

// One quillon-server for the whole test program; each test records its message boxes.
class BindingServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // This function runs again for each derived suite, but the library must be initialised and
        // the handlers installed just once.
        static std::once_flag once;
        std::call_once(once, [] {
            dbinit();
            InstallMessageHandlers();
        });
        server_ = std::make_unique<LocalServer>();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->startError();
        ResetServerMessage();
        ResetDbError();
    }

    // Needs the suite's server, whose address becomes the server name.
    static LoginInfo SaLogin(const char* password = LocalServer::kSaPassword) {
        LoginInfo login;
        SetLoginText(login.UserName, QStringLiteral("sa"));
        SetLoginText(login.Password, QString::fromLatin1(password));
        SetLoginText(login.ServerName, QString::fromStdString(server_->hostPort()));
        return login;
    }

    // An open sa connection, closed when the test ends.
    Connection Open(ConnectionVariant variant = ConnectionVariant::QueryWindow) {
        OwnedConnection c = OpenConnection(SaLogin(), variant);
        EXPECT_NE(c, nullptr) << boxes_.infos.join(" | ").toStdString()
                              << boxes_.errors.join(" | ").toStdString();
        // The fixture keeps the owner and hands out the bare handle, which stays valid when the
        // vector grows. A failed login gives a null handle and a non-fatal failure, so callers
        // assert on it.
        open_.push_back(std::move(c));
        return open_.back();
    }

    // Runs a batch through the binding and returns the rows (first column as text) of all
    // result sets; -1 in `count` when no valid count came.
    static std::vector<std::string> Rows(Connection c, const char* sql, int* rc = nullptr,
                                         long* count = nullptr) {
        std::vector<std::string> rows;
        dbcmd(c, sql);
        RETCODE exec = dblib::SqlExec(c);
        if (rc != nullptr) *rc = exec;
        // A failed batch leaves count untouched; -1 is stored only after the batch was accepted.
        if (exec != SUCCEED) return rows;
        if (count != nullptr) *count = -1;
        RETCODE r;
        // Reads all result sets to the end, so the connection is free for the next batch.
        while ((r = dbresults(c)) == SUCCEED) {
            while (dbnextrow(c) == REG_ROW) {
                if (dbnumcols(c) < 1) continue;
                char text[512] = {};
                BYTE* data = dbdata(c, 1);
                if (data == nullptr) {
                    rows.emplace_back("NULL");
                    continue;
                }
                // Leaves one byte of the 512 for the terminating zero. A failed conversion returns
                // a negative length and is recorded as an empty text.
                DBINT n = dbconvert(c, dbcoltype(c, 1), data, dbdatlen(c, 1), SYBCHAR,
                                    reinterpret_cast<BYTE*>(text), sizeof text - 1);
                rows.emplace_back(text, n > 0 ? static_cast<std::size_t>(n) : 0);
            }
            // With several result sets the last valid count remains.
            if (count != nullptr && dbiscount(c)) *count = dbcount(c);
        }
        return rows;
    }

    static inline std::unique_ptr<LocalServer> server_;
    RecordingBoxes boxes_;
    // Declared after boxes_ and so destroyed before it: the connections close while message boxes
    // are still being recorded.
    std::vector<OwnedConnection> open_;
};

// Records the messages of one connection.
struct MessageLog : ServerMessageTarget {
    void OnServerMessage(int severity, int number, const ServerMessage& message) override {
        std::lock_guard lock(mutex);
        // The record is already stored when the target is told.
        entries.push_back({severity, number, message.text, LastServerMessageText().toStdString()});
    }
    struct Entry {
        int severity, number;
        std::string text;
        // The text found in the global record at the moment of the call, to compare with the one
        // passed in.
        std::string stored;
    };
    bool Has(int number) {
        std::lock_guard lock(mutex);
        for (const Entry& e : entries)
            if (e.number == number) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<Entry> entries;
};

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dblib/connection.h"
#include "dblib/dblib.h"
#include "dblib/server_messages.h"
#include "support/local_server.h"
#include "workspace/message_pane.h"
#include "workspace/query_runner.h"

// A result pane that keeps its lines: result lines and server messages in arrival order,
// a text with line breaks as that many lines, the no-data notice only while it is empty.
class RecordingPane : public RunDestination, public ServerMessageTarget {
public:
    void OnResultLine(std::string_view text, bool onlyWhenEmpty) override {
        std::lock_guard lock(mutex_);
        if (onlyWhenEmpty && !lines_.empty()) return;
        AddLocked(text);
    }
    void OnRunState(RunState state) override {
        std::lock_guard lock(mutex_);
        states_.push_back(state);
    }
    void OnServerMessage(int severity, int number, const ServerMessage& message) override {
        std::lock_guard lock(mutex_);
        numbers_.push_back(number);
        if (auto text = PaneTextForMessage(severity, number, message))
            AddLocked(text->toStdString());
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<int> MessageNumbers() {
        std::lock_guard lock(mutex_);
        return numbers_;
    }
    std::vector<RunState> States() {
        std::lock_guard lock(mutex_);
        return states_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
        numbers_.clear();
        states_.clear();
    }

private:
    void AddLocked(std::string_view text) {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            lines_.emplace_back(text.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> numbers_;
    std::vector<RunState> states_;
};

// One quillon-server for a whole test suite, and logins to it.
class ServerSession : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A new connection as the query window opens it; closed with the test.
    Connection Open();
    // Runs a batch as the runner does and returns what the pane holds afterwards.
    std::vector<std::string> Run(Connection c, const std::string& batch,
                                 const OutputFormat& format);

    static std::unique_ptr<LocalServer> server_;
    std::vector<OwnedConnection> open_;
    std::vector<std::unique_ptr<RecordingPane>> panes_;

public:
    void TearDown() override;
    RecordingPane& PaneOf(Connection c);
};

OutputFormat ShowAll(const char* delimiter = "column");

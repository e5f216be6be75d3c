#pragma once

#include <cstdio>

#include "dblib/server_messages.h"
#include "workspace/query_runner.h"

// quillon-cli's result pane: every line it would hold goes to a stream, ended by "\n".
class CliOutput final : public RunDestination, public ServerMessageTarget {
public:
    explicit CliOutput(std::FILE* stream) : stream_(stream) {}

    void OnResultLine(std::string_view text, bool onlyWhenEmpty) override;
    void OnRunState(RunState) override {}
    void OnServerMessage(int severity, int number, const ServerMessage& message) override;

    // A server error of severity 11 or more was reported.
    bool SawError() const { return sawError_; }
    // False when writing the stream failed.
    bool Flush();

private:
    void Write(std::string_view text);

    std::FILE* stream_;
    bool written_ = false;
    bool sawError_ = false;
    bool writeFailed_ = false;
};

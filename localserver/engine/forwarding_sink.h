#pragma once

#include "result_sink.h"

namespace qsrv {

// Base of the sinks that keep a statement's results for the engine itself: messages
// and environment changes still reach the client, the rest of the wire is dropped.
// Subclasses decide what to keep of columns() and row().
class ForwardingSink : public ResultSink {
public:
    explicit ForwardingSink(ResultSink& out) : out_(out) {}

    void message(const Message& m) override { out_.message(m); }
    void computeRow(uint16_t, const Row&) override {}
    void done(DoneKind, uint16_t, uint16_t, uint64_t) override {}
    void returnStatus(int32_t) override {}
    void returnValue(uint16_t, const std::string&, const Column&, const Value&, bool) override {}
    void envChange(EnvChangeType t, const std::string& n, const std::string& o) override {
        out_.envChange(t, n, o);
    }

private:
    ResultSink& out_;
};

}  // namespace qsrv

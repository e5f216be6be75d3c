#pragma once

#include <vector>

#include "result_sink.h"

namespace qsrv {

// Keeps only the errors; for batches the server runs on its own (the sample database).
class CollectingSink : public ResultSink {
public:
    std::vector<Message> errors;

    void message(const Message& m) override {
        if (m.severity > 10) errors.push_back(m);
    }
    void columns(const std::vector<Column>&, const std::vector<ComputeInfo>&) override {}
    void row(const Row&) override {}
    void computeRow(uint16_t, const Row&) override {}
    void done(DoneKind, uint16_t, uint16_t, uint64_t) override {}
    void returnStatus(int32_t) override {}
    void returnValue(uint16_t, const std::string&, const Column&, const Value&, bool) override {}
    void envChange(EnvChangeType, const std::string&, const std::string&) override {}
};

}  // namespace qsrv

/*
 * Gives each ResultSink callback an empty body, so that a derived test sink overrides just the
 * ones it inspects. Calls to the others are accepted and leave no trace, so a test cannot notice
 * them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result_sink.h"

// A ResultSink that drops everything; tests override only what they look at.
class IgnoringSink : public qsrv::ResultSink {
public:
    void message(const qsrv::Message&) override {}
    void columns(const std::vector<qsrv::Column>&, const std::vector<qsrv::ComputeInfo>&) override {
    }
    void row(const qsrv::Row&) override {}
    void computeRow(uint16_t, const qsrv::Row&) override {}
    void done(qsrv::DoneKind, uint16_t, uint16_t, uint64_t) override {}
    void returnStatus(int32_t) override {}
    void returnValue(uint16_t, const std::string&, const qsrv::Column&, const qsrv::Value&,
                     bool) override {}
    void envChange(qsrv::EnvChangeType, const std::string&, const std::string&) override {}
};

#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "result_sink.h"

namespace qsrv {

// Every layer reports a failure the client sees as a Message with SQL Server's number,
// severity and text; exceptions stay inside the layer that throws them (the parser's
// syntax errors, the TDS layer's malformed input). Severity 0 is an informational message.
inline Message errorMessage(int32_t number, uint8_t severity, std::string text, uint8_t state = 1) {
    Message m;
    m.number = number;
    m.severity = severity;
    m.state = state;
    m.text = std::move(text);
    return m;
}

}  // namespace qsrv

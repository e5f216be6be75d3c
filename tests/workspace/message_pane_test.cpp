/*
 * Checks what text, if any, the result pane shows for a server message, given its number, state
 * and severity.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "../dblib/expected_text.h"
#include "workspace/message_pane.h"

namespace {

struct PaneCase {
    const char* what;
    int number, state, severity;
    const char* text;
    // nullopt means the message is not shown at all; an empty string means it adds an empty line.
    std::optional<QString> pane;
};

void PrintTo(const PaneCase& c, std::ostream* os) {
    *os << c.what;
}

class MessagePane : public ::testing::TestWithParam<PaneCase> {};

TEST_P(MessagePane, Text) {
    const auto& c = GetParam();
    // Library error state outlives a single call, and the last case expects none, so each case
    // starts from a clear one.
    ResetDbError();
    ServerMessage m;
    m.number = c.number;
    m.state = c.state;
    m.severity = c.severity;
    std::strncpy(m.text, c.text, sizeof m.text - 1);
    // Severity and number are passed separately as well as inside the message; here both always
    // agree.
    EXPECT_EQ(PaneTextForMessage(c.severity, c.number, m), c.pane);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessagePane,
    ::testing::Values(
        PaneCase{"print", 0, 1, 0, "hello", QString("hello")},
        PaneCase{"statistics io", 3615, 1, 0, "Table 't'. Scan count 1",
                 QString("Table 't'. Scan count 1")},
        PaneCase{"database changed", 5701, 1, 0, "Changed database context to 'x'.", std::nullopt},
        PaneCase{"error", 102, 1, 15, "Incorrect syntax near 'frm'.",
                 QString("SQL Server error: Severity: 15; Message No: 102; state: 1. \n"
                         "Incorrect syntax near 'frm'.")},
        PaneCase{"warning without a library error is an empty line", 50000, 1, 10, "warn",
                 QString("")}),
    CaseName());

}  // namespace

/*
 * Checks how the latest server message and the latest DB-Library error are stored, and the texts
 * built from them. RaiseMessage and RaiseError call the two handlers directly, so no server or
 * connection is needed. The stored records outlive a single test, which is why the fixture resets
 * both before and after each one. Other tests cover the choice between the two records, the
 * cutting of long text, the handler's return codes, the wizard as receiver of errors, and reading
 * while several threads write.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../base/recording_boxes.h"
#include "dblib/dblib.h"
#include "dblib/server_messages.h"

namespace {

// The text is often a temporary that dies with this call, while the tests read the message
// afterwards; they rely on the handler keeping its own copy.
void RaiseMessage(DBPROCESS* dbproc, int number, int state, int severity, const std::string& text) {
    ServerMessageHandler(dbproc, number, state, severity, const_cast<char*>(text.c_str()), nullptr,
                         nullptr, 0);
}

// Passes on the handler's return value, which tells DB-Library how to go on after the error; most
// callers here ignore it.
int RaiseError(int severity, int number, int osNumber, const char* text, const char* osText,
               DBPROCESS* dbproc = nullptr) {
    return DbErrorHandler(dbproc, severity, number, osNumber, const_cast<char*>(text),
                          const_cast<char*>(osText));
}

class MessagesTest : public testing::Test {
protected:
    void SetUp() override {
        ResetServerMessage();
        ResetDbError();
    }
    void TearDown() override {
        ResetServerMessage();
        ResetDbError();
    }
    // Collects the texts of information and error boxes, so a test can tell whether something was
    // shown, and as which kind.
    RecordingBoxes boxes_;
};

TEST_F(MessagesTest, SyntaxErrorHasTheTwoLineForm) {
    RaiseMessage(nullptr, 102, 1, 15, "Incorrect syntax near 'form'.");
    EXPECT_EQ(LastErrorText(true, 11),
              QStringLiteral("SQL Server error: Severity: 15; Message No: 102; state: 1. \n"
                             "Incorrect syntax near 'form'."));
    // -1 marks an empty record. It cannot be 0, because a message from print has severity 0.
    EXPECT_EQ(LastServerMessage().severity, -1) << "formatting empties the record";
    EXPECT_TRUE(boxes_.infos.isEmpty());
}

struct FallbackCase {
    const char* name;
    int severity;    // of the server message; -1: none
    bool withError;  // a DB-Library error is stored too
    const char* expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class LastErrorTextTest : public MessagesTest, public testing::WithParamInterface<FallbackCase> {};

TEST_P(LastErrorTextTest, ServerMessageOnlyFromMinimumSeverityElseLibraryError) {
    const FallbackCase& c = GetParam();
    // The library error is raised first, so in "warning_and_error" the newer server message is
    // passed over because of its severity, 10 against a minimum of 11.
    if (c.withError) RaiseError(7, 20009, -1, "Unable to connect", nullptr);
    if (c.severity >= 0) RaiseMessage(nullptr, 50000, 2, c.severity, "raised");
    EXPECT_EQ(LastErrorText(true, 11), QString::fromUtf8(c.expected));
    // The server message is used up even when it was too mild to be returned.
    EXPECT_EQ(LastServerMessage().severity, -1);
}

// Severities 10 and 11 lie on either side of the minimum that the test passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastErrorTextTest,
    testing::Values(FallbackCase{"nothing", -1, false, ""},
                    FallbackCase{"warning_only", 10, false, ""},
                    FallbackCase{"warning_and_error", 10, true,
                                 "DB-Library error: Unable to connect, Severity: 7"},
                    FallbackCase{
                        "error_message_wins", 11, true,
                        "SQL Server error: Severity: 11; Message No: 50000; state: 2. \nraised"},
                    FallbackCase{"library_error_only", -1, true,
                                 "DB-Library error: Unable to connect, Severity: 7"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DbErrorCase {
    const char* name;
    int number;
    int osNumber;
    const char* text;
    const char* osText;
    const char* expected;
};

void PrintTo(const DbErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatDbErrorTest : public MessagesTest, public testing::WithParamInterface<DbErrorCase> {};

TEST_P(FormatDbErrorTest, OsTextOnASecondLineOnlyWhenThereIsOne) {
    const DbErrorCase& c = GetParam();
    RaiseError(9, c.number, c.osNumber, c.text, c.osText);
    EXPECT_EQ(FormatDbError(true), QString::fromUtf8(c.expected));
    // Formatting empties the stored library error, just as LastErrorText does with the server
    // message.
    EXPECT_EQ(LastDbError().severity, -1);
}

// The operating-system text appears for number 111 but not for -1 or 0, even though a text is
// passed with both. With error number -1 the message text is left out too, while the severity is
// still printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDbErrorTest,
    testing::Values(DbErrorCase{"no_os_error", 20004, -1, "Read from server failed", "ignored",
                                "DB-Library error: Read from server failed, Severity: 9"},
                    DbErrorCase{
                        "os_error", 20009, 111, "Unable to connect", "Connection refused",
                        "DB-Library error: Unable to connect, Severity: 9\nConnection refused"},
                    // FreeTDS passes 0 and "Success" when there is no operating-system error.
                    DbErrorCase{"os_zero_is_none", 20003, 0, "timed out", "Success",
                                "DB-Library error: timed out, Severity: 9"},
                    DbErrorCase{"error_number_minus_one", -1, -1, "ignored", nullptr,
                                "DB-Library error: , Severity: 9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessagesTest, FormatDbErrorBeforeAnyErrorIsEmptyAndShowsNothing) {
    // Not quiet on purpose: with nothing stored, no empty error box may appear.
    EXPECT_EQ(FormatDbError(false), QString());
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

TEST_F(MessagesTest, NotQuietShowsServerErrorsAsInfoAndLibraryErrorsAsError) {
    RaiseMessage(nullptr, 18456, 1, 14, "Login failed for user 'sa'.");
    LastErrorText(false, 11);
    // The first LastErrorText call has emptied the server message, so the second one falls through
    // to this library error.
    RaiseError(9, 20009, -1, "Unable to connect", nullptr);
    LastErrorText(false, 11);
    EXPECT_EQ(boxes_.infos, QStringList{QStringLiteral(
                                "SQL Server error: Severity: 14; Message No: 18456; state: 1. \n"
                                "Login failed for user 'sa'.")});
    EXPECT_EQ(boxes_.errors,
              QStringList{QStringLiteral("DB-Library error: Unable to connect, Severity: 9")});
}

TEST_F(MessagesTest, ServerErrorEchoDoesNotLeaveAStaleLibraryError) {
    RaiseMessage(nullptr, 208, 1, 16, "Invalid object name 't'.");
    // SYBESMSG is the library's own notice that the server sent an error. The server message
    // already tells the user more, so this echo must not remain as a library error.
    RaiseError(16, SYBESMSG, -1, "General SQL Server error: Check messages from the SQL Server",
               nullptr);
    EXPECT_FALSE(LastErrorText(true, 11).isEmpty());
    // Severity 10 is below the minimum, so LastErrorText turns to the library error; a stored echo
    // would surface here, long after its cause was reported.
    RaiseMessage(nullptr, 50000, 1, 10, "a warning");
    EXPECT_EQ(LastErrorText(true, 11), QString());
}

TEST_F(MessagesTest, TimeoutIsAnsweredWithoutClosingTheConnection) {
    // Only the timeout gets INT_TIMEOUT; the read failure stands for other errors, which get
    // INT_CANCEL.
    EXPECT_EQ(RaiseError(6, SYBETIME, -1, "timed out", nullptr), INT_TIMEOUT);
    EXPECT_EQ(RaiseError(9, 20004, -1, "read failed", nullptr), INT_CANCEL);
}

TEST_F(MessagesTest, LongTextIsCutTo1023Bytes) {
    RaiseMessage(nullptr, 1, 1, 0, std::string(5000, 'x'));
    EXPECT_EQ(LastServerMessageText().size(), 1023);
    RaiseError(9, 1, 5, std::string(3000, 'e').c_str(), std::string(2000, 'o').c_str());
    DbError error = LastDbError();
    // Building a std::string from the stored text also proves that it is zero-terminated within
    // the limit.
    EXPECT_EQ(std::string(error.text).size(), 1023u);
    EXPECT_EQ(std::string(error.osText).size(), 1023u);
}

struct CutCase {
    const char* name;
    std::size_t asciiBefore;  // 'a' bytes before `character`
    const char* character;
    std::size_t kept;         // bytes of the stored text
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf8CutTest : public MessagesTest, public testing::WithParamInterface<CutCase> {};

// A cut through a character would leave a broken sequence that every reader shows as garbage.
TEST_P(Utf8CutTest, CutNeverSplitsACharacter) {
    const CutCase& c = GetParam();
    // The 2000 trailing bytes push the text past the limit in each case, so a cut always takes
    // place.
    const std::string text = std::string(c.asciiBefore, 'a') + c.character + std::string(2000, 'x');
    const std::string expected = text.substr(0, c.kept);
    RaiseMessage(nullptr, 1, 1, 0, text);
    EXPECT_EQ(std::string(LastServerMessage().text), expected);
    RaiseError(9, 1, 5, text.c_str(), text.c_str());
    const DbError error = LastDbError();
    EXPECT_EQ(std::string(error.text), expected);
    EXPECT_EQ(std::string(error.osText), expected);
}

// The limit is 1023 bytes, offsets 0 to 1022. A two-byte character at 1022 would need offset 1023
// as well, so it is dropped whole and 1022 bytes stay. Four bytes from 1019 end exactly at 1022
// and are kept. A run of 0x80 has no lead byte and so no character to protect: it is cut at 1023.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8CutTest,
    testing::Values(CutCase{"two_byte_across_the_end", 1022, "\xC3\xA9", 1022},
                    CutCase{"three_byte_one_in", 1022, "\xE2\x82\xAC", 1022},
                    CutCase{"three_byte_two_in", 1021, "\xE2\x82\xAC", 1021},
                    CutCase{"four_byte_three_in", 1020, "\xF0\x9F\x98\x80", 1020},
                    CutCase{"four_byte_ends_at_the_limit", 1019, "\xF0\x9F\x98\x80", 1023},
                    CutCase{"character_after_the_limit", 1023, "\xC3\xA9", 1023},
                    CutCase{"not_utf8_is_cut_where_it_is", 1020, "\x80\x80\x80\x80\x80", 1023}));

TEST_F(MessagesTest, LastServerMessageTextDoesNotReset) {
    RaiseMessage(nullptr, 0, 1, 0, "hello from print");
    EXPECT_EQ(LastServerMessageText(), QStringLiteral("hello from print"));
    EXPECT_EQ(LastServerMessageText(), QStringLiteral("hello from print"));
    // Severity 0 rather than -1: the record is still there after being read twice as text.
    EXPECT_EQ(LastServerMessage().severity, 0);
}

TEST_F(MessagesTest, OpenWizardReceivesEveryLibraryError) {
    struct Wizard : DbErrorTarget {
        void OnDbError(int severity, int number, const DbError& error) override {
            seen.push_back(number);
            (void)severity;
            text = error.text;
        }
        std::vector<int> seen;
        std::string text;
    } wizard;
    RaiseError(9, 100, -1, "before", nullptr);
    SetBcpWizardWindow(&wizard);
    RaiseError(9, 20065, -1, "bcp failed", nullptr);
    // Must happen before the test ends: wizard is a local variable, and a later error would be
    // sent to a destroyed object.
    SetBcpWizardWindow(nullptr);
    RaiseError(9, 101, -1, "after", nullptr);
    // Errors 100 and 101, raised before and after the registration, must not have arrived.
    EXPECT_EQ(wizard.seen, std::vector<int>{20065});
    EXPECT_EQ(wizard.text, "bcp failed");
}

TEST_F(MessagesTest, ConcurrentWritersNeverMixTwoMessages) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([w, &stop] {
            for (int i = 0; !stop; ++i) {
                // Number, state, severity and text all come from this one value, so a mixture of
                // two messages shows. Writer 2 at i = 1001 gives 2000001, severity 1 and 301 dots;
                // the changing length makes texts overwrite longer and shorter ones.
                const int number = w * 1000000 + i % 1000;
                RaiseMessage(nullptr, number, number, number % 20,
                             "message " + std::to_string(number) + std::string(i % 700, '.'));
            }
        });
    }
    for (int i = 0; i < 20000; ++i) {
        // One call fetches the whole record; reading number and text by separate calls could mix
        // two messages without any fault in the store.
        ServerMessage m = LastServerMessage();
        // Still empty because no writer has stored anything yet; the writers use severities 0 to
        // 19.
        if (m.severity < 0) continue;
        std::string expected = "message " + std::to_string(m.number);
        ASSERT_EQ(std::string(m.text).substr(0, expected.size()), expected);
        ASSERT_EQ(m.state, m.number);
    }
    stop = true;
    for (auto& t : writers) t.join();
}

}  // namespace

#include "dblib/server_messages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/message_boxes.h"
#include "dblib/connection_state.h"
#include "dblib/dblib.h"
#include "dblib/timeouts.h"

namespace {

// Each record is stored and read whole under its lock, so a reader never sees a mixture of
// two messages written by different threads.
std::mutex& RecordMutex() {
    static std::mutex mutex;
    return mutex;
}
ServerMessage& ServerRecord() {
    static ServerMessage record;
    return record;
}
DbError& ErrorRecord() {
    static DbError record;
    return record;
}
std::atomic<DbErrorTarget*>& WizardSlot() {
    static std::atomic<DbErrorTarget*> wizard{nullptr};
    return wizard;
}

// The longest prefix of `length` bytes or fewer that does not end inside a UTF-8 sequence.
// Only a cut through a sequence moves back (at most three bytes, a sequence's continuation);
// text that is not UTF-8 there is cut where it is.
std::size_t Utf8Cut(const char* text, std::size_t size, std::size_t length) {
    if (length >= size) return size;
    auto continuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    std::size_t cut = length;
    for (int back = 0; back < 3 && cut > 0 && continuation(cut); ++back) --cut;
    if (!continuation(cut) && static_cast<unsigned char>(text[cut]) >= 0xC0) return cut;
    return length;
}

template <std::size_t N>
void CopyCut(char (&field)[N], const char* text) {
    std::size_t length = text == nullptr ? 0 : Utf8Cut(text, std::strlen(text), N - 1);
    if (length > 0) std::memcpy(field, text, length);
    field[length] = '\0';
}

QString FromServer(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

void RegisterMessageTarget(Connection connection, ServerMessageTarget* target) {
    if (auto state = StateOf(connection)) state->target = target;
}

ServerMessageTarget* FindQueryWindow(Connection connection) {
    auto state = StateOf(connection);
    return state ? state->target.load() : nullptr;
}

void SetBcpWizardWindow(DbErrorTarget* wizard) {
    WizardSlot() = wizard;
}
DbErrorTarget* BcpWizardWindow() {
    return WizardSlot();
}

static_assert(std::is_same_v<decltype(&ServerMessageHandler), MHANDLEFUNC>);
static_assert(std::is_same_v<decltype(&DbErrorHandler), EHANDLEFUNC>);

int ServerMessageHandler(Connection dbproc, std::int32_t number, int state, int severity,
                         char* text, char*, char*, int) {
    ServerMessage message;
    message.number = number;
    message.state = state;
    message.severity = severity;
    CopyCut(message.text, text);
    {
        std::lock_guard lock(RecordMutex());
        ServerRecord() = message;
    }
    auto connectionState = StateOf(dbproc);
    if (connectionState && severity >= 11) ++connectionState->serverErrors;
    if (ServerMessageTarget* target = connectionState ? connectionState->target.load() : nullptr)
        target->OnServerMessage(severity, number, message);
    return 0;
}

int DbErrorHandler(Connection dbproc, int severity, int number, int osNumber, char* text,
                   char* osText) {
    // FreeTDS answers INT_CANCEL to a timeout by closing the socket; INT_TIMEOUT sends an
    // ATTENTION instead and keeps the connection. Stop works through this timeout too. A
    // server that leaves the attention unacknowledged for a whole timeout is given up.
    int answer = INT_CANCEL;
    bool givenUp = false;
    if (number == SYBETIME) {
        const TimeoutAnswer timeout = AnswerTimeout(dbproc);
        // The timeout that a requested stop causes is the stop itself, not a failure.
        if (timeout == TimeoutAnswer::Stop) return INT_TIMEOUT;
        givenUp = timeout == TimeoutAnswer::GiveUp;
        answer = givenUp ? INT_CANCEL : INT_TIMEOUT;
    }
    // Only an echo of the server message stored just before; keeping it would make a later
    // LastErrorText report a stale library error.
    if (number == SYBESMSG) return answer;
    if (number == SYBEDDNE && GivenUp(dbproc)) return answer;
    if (number == SYBERPND && dbproc != nullptr) {
        // Results still pending when a new command starts: discard them silently; the
        // command is then sent again (dblib::SqlExec), so this is no failure to keep.
        bool cancelled = dbcancel(dbproc) == SUCCEED;
        for (int attempt = 0; !cancelled && attempt < 25 && !dbdead(dbproc); ++attempt)
            cancelled = dbcancel(dbproc) == SUCCEED;
        auto state = StateOf(dbproc);
        if (state && cancelled) {
            state->pendingDiscarded = true;
            return answer;
        }
    }
    // FreeTDS passes 0 (text "Success") when there is no operating-system error.
    if (osNumber == 0) osNumber = -1;

    DbError error;
    error.severity = severity;
    error.number = number;
    error.osNumber = osNumber;
    if (givenUp)
        CopyCut(error.text,
                "The server did not acknowledge the cancel within the query timeout; the "
                "connection was closed");
    else if (number != -1)
        CopyCut(error.text, text);
    if (osNumber != -1) CopyCut(error.osText, osText);
    {
        std::lock_guard lock(RecordMutex());
        ErrorRecord() = error;
    }
    if (DbErrorTarget* wizard = BcpWizardWindow()) wizard->OnDbError(severity, number, error);
    return answer;
}

void InstallMessageHandlers() {
    dbmsghandle(ServerMessageHandler);
    dberrhandle(DbErrorHandler);
}

ServerMessage LastServerMessage() {
    std::lock_guard lock(RecordMutex());
    return ServerRecord();
}

DbError LastDbError() {
    std::lock_guard lock(RecordMutex());
    return ErrorRecord();
}

void ResetServerMessage() {
    std::lock_guard lock(RecordMutex());
    ServerRecord() = ServerMessage{};
}

void ResetDbError() {
    std::lock_guard lock(RecordMutex());
    ErrorRecord() = DbError{};
}

QString ServerMessageText(const ServerMessage& message) {
    return QStringLiteral("SQL Server error: Severity: %1; Message No: %2; state: %3. \n%4")
        .arg(message.severity)
        .arg(message.number)
        .arg(message.state)
        .arg(FromServer(message.text));
}

QString FormatServerMessage(bool quiet, int minSeverity) {
    ServerMessage message;
    {
        std::lock_guard lock(RecordMutex());
        message = ServerRecord();
        ServerRecord() = ServerMessage{};
    }
    QString text = message.severity < minSeverity ? QString() : ServerMessageText(message);
    if (!quiet && !text.isEmpty()) ShowInfo(text);
    return text;
}

QString FormatDbError(bool quiet) {
    DbError error;
    {
        std::lock_guard lock(RecordMutex());
        if (ErrorRecord().severity < 0) return {};
        error = ErrorRecord();
        ErrorRecord() = DbError{};
    }
    QString text = QStringLiteral("DB-Library error: %1, Severity: %2")
                       .arg(QString::fromUtf8(error.text))
                       .arg(error.severity);
    if (error.osNumber != -1) text += QLatin1Char('\n') + QString::fromUtf8(error.osText);
    if (!quiet) ShowError(text);
    return text;
}

QString LastErrorText(bool quiet, int minSeverity) {
    QString text = FormatServerMessage(quiet, minSeverity);
    if (text.trimmed().isEmpty()) return FormatDbError(quiet);
    return text;
}

QString LastServerMessageText() {
    std::lock_guard lock(RecordMutex());
    return FromServer(ServerRecord().text);
}

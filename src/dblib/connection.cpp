#include "dblib/connection.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dblib/connection_state.h"
#include "dblib/dblib.h"
#include "dblib/server_messages.h"
#include "dblib/stop_signal.h"

namespace {

// Zeroes memory in a way the compiler may not drop.
void SecureZero(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}

QString ComputerName() {
    std::array<char, 64> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    name.back() = '\0';
    return QString::fromLocal8Bit(name.data());
}

// Called by FreeTDS while a call waits for the server: true when the run was asked to stop.
int CheckInterrupt(void* dbproc) {
    auto state = StateOf(static_cast<DBPROCESS*>(dbproc));
    if (!state || !state->stopRequested || state->sending) return FALSE;
    state->interrupted = true;
    state->interruptAsked = true;
    return TRUE;
}
// Cancel the call; FreeTDS then raises SYBETIME, answered with INT_TIMEOUT.
int HandleInterrupt(void*) {
    return INT_CANCEL;
}

}  // namespace

bool SetLoginText(char* field, std::size_t width, const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (width == 0 || static_cast<std::size_t>(bytes.size()) >= width || bytes.contains('\0'))
        return false;
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    SecureZero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return true;
}

QString LoginText(const char* field) {
    return QString::fromUtf8(field);
}

void WipePassword(LoginInfo& login) {
    SecureZero(login.Password, sizeof login.Password);
}

bool InitDbLibrary() {
    return dbinit() != FAIL;
}

OwnedConnection OpenConnection(const LoginInfo& login, ConnectionVariant variant) {
    LOGINREC* record = dblogin();
    if (record == nullptr) {
        LastErrorText(false, 11);
        return {};
    }
    const bool bulkCopy = variant == ConnectionVariant::BulkCopy;
    if (bulkCopy) {
        BCP_SETL(record, TRUE);
        // Bulk copies move whole tables: the largest packets cost a quarter less time.
        DBSETLPACKET(record, 32767);
    }
    if (login.Trusted == 1) {
        // Integrated login: an empty user name selects Kerberos; nothing else is sent.
        DBSETLNETWORKAUTH(record, TRUE);
    } else {
        std::string user(login.UserName, strnlen(login.UserName, sizeof login.UserName));
        std::string password(login.Password, strnlen(login.Password, sizeof login.Password));
        DBSETLUSER(record, user.c_str());
        DBSETLPWD(record, password.c_str());
        SecureZero(password.data(), password.size());
    }
    DBSETLAPP(record, bulkCopy ? "Zevozi ROD" : "Quillon");
    DBSETLCHARSET(record, "UTF-8");
    if (!bulkCopy) DBSETLHOST(record, ComputerName().toUtf8().constData());
    if (variant != ConnectionVariant::Catalog) ResetServerMessage();

    std::string server(login.ServerName, strnlen(login.ServerName, sizeof login.ServerName));
    DBPROCESS* dbproc = dbopen(record, server.c_str());
    dbloginfree(record);  // also frees FreeTDS's copy of the password
    if (dbproc == nullptr) {
        LastErrorText(false, 11);
        // The report covers the whole attempt: a library error that came with the server's
        // refusal must not turn up later as the text of an unrelated message.
        ResetDbError();
        return {};
    }
    auto state = AttachState(dbproc);
    dbsetinterrupt(dbproc, CheckInterrupt, HandleInterrupt);
    return OwnedConnection(dbproc, std::move(state));
}

OwnedConnection::OwnedConnection(Connection connection, std::shared_ptr<ConnectionState> state)
    : connection_(connection), state_(std::move(state)) {}

OwnedConnection::OwnedConnection(OwnedConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), state_(std::move(other.state_)) {}

OwnedConnection& OwnedConnection::operator=(OwnedConnection&& other) noexcept {
    if (this != &other) {
        Close();
        connection_ = std::exchange(other.connection_, nullptr);
        state_ = std::move(other.state_);
    }
    return *this;
}

OwnedConnection::~OwnedConnection() {
    Close();
}

void OwnedConnection::Close() {
    Connection connection = std::exchange(connection_, nullptr);
    if (connection == nullptr) return;
    // The state goes first: nothing may route to a target or stop a run through a handle
    // that is being closed (and whose address a later connection may get).
    DetachState(connection);
    state_.reset();
    dbclose(connection);
}

void CloseConnection(OwnedConnection& connection) {
    connection.Close();
}

void UseDatabase(Connection connection, const QString& database) {
    if (connection == nullptr) return;
    // As dbuse does, but with the name quoted safely (] doubled) and queued options sent.
    QByteArray command = "use [" + database.toUtf8().replace("]", "]]") + "]";
    if (dbcmd(connection, command.constData()) != SUCCEED || dblib::SqlExec(connection) != SUCCEED)
        return;
    while (dbresults(connection) == SUCCEED) dbcanquery(connection);
}

QString GetCurrentDatabase(Connection connection) {
    if (connection == nullptr) return {};
    const char* name = dbname(connection);
    return name == nullptr ? QString() : QString::fromUtf8(name);
}

namespace {

void EnumerateServers(unsigned short mode, QStringList& list) {
    list.clear();
    std::vector<char> buffer(2048, '\0');
    unsigned short count = 0;
    int result = dbserverenum(mode, buffer.data(), static_cast<int>(buffer.size()), &count);
    if (result == OUT_OF_MEMORY || result == NOT_SUPPORTED) return;
    const char* p = buffer.data();
    const char* end = buffer.data() + buffer.size();
    for (unsigned short i = 0; i < count && p < end; ++i) {
        std::size_t length = strnlen(p, static_cast<std::size_t>(end - p));
        list.append(QString::fromUtf8(p, static_cast<qsizetype>(length)));
        p += length + 1;
    }
}

}  // namespace

void ListServers(QStringList& list) {
    EnumerateServers(ENUM_BOTH, list);
}

void ListConfiguredServers(QStringList& list) {
    EnumerateServers(LOC_SEARCH, list);
}

void RequestStop(Connection connection) {
    auto state = StateOf(connection);
    if (!state) return;
    state->interrupted = false;
    state->stopRequested = true;
    {
        std::lock_guard lock(state->mutex);
        if (!state->hasRunner) return;
        stopsignal::Wake(state->runner);
    }
    stopsignal::KeepWaking(state);
}

void ClearStop(Connection connection) {
    if (auto state = StateOf(connection)) state->stopRequested = false;
}

bool StopRequested(Connection connection) {
    auto state = StateOf(connection);
    return state && state->stopRequested;
}

RunnerScope::RunnerScope(Connection connection) : connection_(connection) {
    stopsignal::Install();
    if (auto state = StateOf(connection_)) {
        std::lock_guard lock(state->mutex);
        state->hasRunner = true;
        state->runner = pthread_self();
    }
}

RunnerScope::~RunnerScope() {
    if (auto state = StateOf(connection_)) {
        std::lock_guard lock(state->mutex);
        state->hasRunner = false;
    }
}

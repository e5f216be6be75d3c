#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// DB-Library's process handle, declared without <sybdb.h> so that its macros (TRUE, FAIL,
// BOOL, BYTE ...) stay inside the binding. It is the type DBPROCESS names there.
struct tds_dblib_dbprocess;
struct ConnectionState;

// An open server connection: DB-Library's process handle; nullptr means none.
using Connection = tds_dblib_dbprocess*;

// The parameters of one login, held by value by every owner that may log in again.
// Texts end in a zero byte, so each field holds one character (byte) less than its width.
struct LoginInfo {
    static constexpr std::size_t kUserNameWidth = 50;
    static constexpr std::size_t kPasswordWidth = 50;
    static constexpr std::size_t kServerNameWidth = 255;

    char UserName[kUserNameWidth] = {};
    char Password[kPasswordWidth] = {};
    char ServerName[kServerNameWidth] = {};
    std::uint8_t Trusted = 0;  // 1: integrated login; user name and password are not sent
};

// Stores text (as UTF-8) into a LoginInfo field of `width` bytes. Text that does not fit is
// refused: false, and the field is left unchanged.
bool SetLoginText(char* field, std::size_t width, const QString& text);
template <std::size_t N>
bool SetLoginText(char (&field)[N], const QString& text) {
    return SetLoginText(field, N, text);
}
QString LoginText(const char* field);
// Overwrites the password so that it cannot linger in memory; owners call it when they no
// longer need to log in again.
void WipePassword(LoginInfo& login);

enum class ConnectionVariant {
    QueryWindow,  // app "Quillon", host name set, last server message emptied first
    Catalog,      // app "Quillon", host name set
    BulkCopy,     // bulk copy on the login, app "Zevozi ROD", last server message emptied first
};

// The one owner of an open connection. It closes the connection exactly once (Close, or when
// it is destroyed or assigned over), and with it the connection's state: message target,
// stop state and queued options, which hang off the handle and go with it. Borrowers (a
// catalog window on its query window's connection, a runner) hold the plain Connection, which
// an owner gives as get() or by conversion; a borrower must not outlive the owner, and the
// owner closes only when no call on the connection runs (its runner has ended). Taking a
// Connection from a temporary owner does not compile, so `Connection c = OpenConnection(...)`
// cannot leave a handle that is already closed.
class OwnedConnection {
public:
    OwnedConnection() = default;
    ~OwnedConnection();
    OwnedConnection(OwnedConnection&& other) noexcept;
    OwnedConnection& operator=(OwnedConnection&& other) noexcept;
    OwnedConnection(const OwnedConnection&) = delete;
    OwnedConnection& operator=(const OwnedConnection&) = delete;

    Connection get() const { return connection_; }
    operator Connection() const& { return connection_; }
    operator Connection() && = delete;
    friend bool operator==(const OwnedConnection& owner, std::nullptr_t) {
        return owner.connection_ == nullptr;
    }
    // Closes now; nothing happens when there is no connection (any more).
    void Close();

private:
    friend OwnedConnection OpenConnection(const LoginInfo& login, ConnectionVariant variant);
    OwnedConnection(Connection connection, std::shared_ptr<ConnectionState> state);
    Connection connection_ = nullptr;
    std::shared_ptr<ConnectionState> state_;
};

// dbinit, once per process before the first login; false when the library cannot start.
bool InitDbLibrary();

// Logs in. On failure shows the report (LastErrorText, not quiet, minimum severity 11) and
// returns an empty owner. The client character set is UTF-8. The password is sent only in
// the login and not kept anywhere by this call.
OwnedConnection OpenConnection(const LoginInfo& login, ConnectionVariant variant);
// connection.Close(): dbclose, and the connection's message target, stop state and queued
// options go with it.
void CloseConnection(OwnedConnection& connection);
// dbuse; the result is not examined (message 5701 reaches the connection's target).
void UseDatabase(Connection connection, const QString& database);
// dbname, or "" for a null handle.
QString GetCurrentDatabase(Connection connection);
// Replaces the list with the servers that dbserverenum finds (search mode 3).
void ListServers(QStringList& list);
// Only the servers configured for FreeTDS (freetds.conf sections, interfaces files): no
// network search, so it returns at once.
void ListConfiguredServers(QStringList& list);

// Stop.
//
// Only the thread that runs a connection's batch may call DB-Library on it. Stop therefore
// never calls dbcancel from another thread; it sets the connection's stop flag and wakes the
// running thread if that thread is blocked inside the library:
//
//   runner thread:                               any other thread (Stop):
//     RunnerScope scope(conn);  // whole run      RequestStop(conn);
//     ClearStop(conn) is done by the starter
//     per batch: ExecuteBatch -> dblib::SqlExec, then the fetch;
//     between rows and result sets: if (StopRequested(conn)) { dbcancel(conn); ... }
//
// While the runner is blocked in the library (dbsqlexec waiting for a reply, a long send,
// dbresults/dbnextrow waiting for data) the installed interrupt handler sees the flag and
// answers with INT_CANCEL; FreeTDS then reports a timeout (SYBETIME), which DbErrorHandler
// answers with INT_TIMEOUT: an ATTENTION is sent and the connection stays usable. The call
// returns FAIL (dblib::SqlExec) or the results end early. RequestStop also interrupts the
// wait at once with a signal to the runner thread (FreeTDS itself polls the handler only once
// a second) and repeats it until the library has seen the stop, so a stop takes effect well
// within a second. A request that is still being written is never cut off (that would garble
// the next one): the ATTENTION follows right after its last packet. This holds only for
// batches sent with dblib::SqlExec; a plain dbsqlexec can be interrupted mid-request.
//
// The flag stays set until ClearStop: every later batch of the same run is interrupted too,
// so the runner must clear it when a new run starts, and must not rely on sending cleanup
// statements while it is set.
void RequestStop(Connection connection);
void ClearStop(Connection connection);
bool StopRequested(Connection connection);

// Marks the current thread as the one making the connection's calls, for the life of the
// object (create it on the runner thread, before the first call of the run). Without a
// scope a stop still works, but a blocked call notices it only at FreeTDS's next poll.
class RunnerScope {
public:
    explicit RunnerScope(Connection connection);
    ~RunnerScope();
    RunnerScope(const RunnerScope&) = delete;
    RunnerScope& operator=(const RunnerScope&) = delete;

private:
    Connection connection_;
};

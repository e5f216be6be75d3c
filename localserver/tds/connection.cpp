/*
 * Serves one client socket with two threads. The reader cuts the byte stream into packets and
 * queues them; the worker pops them, joins them into messages, takes the client through prelogin
 * and login, then hands each request to the session and ends its reply. mutex_ and cv_ guard the
 * queue and stopping_. cancel_ is the shortcut past the queue: the reader sets it on an attention
 * or a lost client, so a running request can stop early. A Closed item tells the worker to finish.
 */
#include "connection.h"

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "batch_log.h"
#include "bulk_load.h"
#include "charset.h"
#include "error_message.h"
#include "login7.h"
#include "login_check_pool.h"
#include "login_throttle.h"
#include "message_stream.h"
#include "prelogin.h"
#include "protocol_error.h"
#include "request_parsing.h"
#include "tds_result_sink.h"
#include "text_case.h"

namespace qsrv::tds {
namespace {

// Packets queued ahead of the request thread; the reader waits beyond this, so a
// client streaming a bulk load cannot fill the server's memory.
constexpr size_t kQueueLimit = 64;
// A request held whole (batch, RPC) may not exceed this.
constexpr size_t kMaxMessage = size_t(256) << 20;
// Before login only PRELOGIN and LOGIN7 come, both small: a stranger gets no more memory.
constexpr size_t kMaxLoginMessage = size_t(64) << 10;

// recv may return less than asked, so this loops until `size` bytes are in. `eofAtStart` is true
// only if the peer closed before the first byte, which the reader takes as a normal end between
// packets. A size of 0 succeeds without touching the socket.
bool readFully(int fd, uint8_t* data, size_t size, bool& eofAtStart) {
    size_t done = 0;
    eofAtStart = false;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        eofAtStart = n == 0 && done == 0;
        return false;
    }
    return true;
}

// Checked on the header, so that a stranger (an HTTP request, noise) is turned away
// at once instead of the server waiting for the bytes its "length" promises.
bool isRequestType(uint8_t type) {
    switch (type) {
        case packet_type::kSqlBatch:
        case packet_type::kRpc:
        case packet_type::kAttention:
        case packet_type::kBulkLoad:
        case packet_type::kTransaction:
        case packet_type::kLogin7:
        case packet_type::kSspi:
        case packet_type::kPrelogin:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Connection::SocketOutput::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            cancel_.cancel();  // the client is gone: stop the request producing rows
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Starts no thread; start() does. The login deadline runs from here, not from the client's first
// packet.
Connection::Connection(int fd, int number, ConnectionContext context)
    : fd_(fd),
      number_(number),
      context_(context),
      peer_(peerOf(fd)),
      output_(fd, cancel_),
      writer_(output_, spid()),
      sink_(std::make_unique<TdsResultSink>(writer_, tdsVersion_, context.server->serverName())),
      loginDeadline_(std::chrono::steady_clock::now() + context.loginTimeout) {}

// stop() wakes both threads so the joins can finish. The descriptor is closed last: closed
// earlier, its number could be reused by another connection while a thread here still reads or
// writes it.
Connection::~Connection() {
    stop();
    if (reader_.joinable()) reader_.join();
    if (worker_.joinable()) worker_.join();
    ::close(fd_);
}

// Writes without the lock what the worker reads, so it belongs before start(). The earlier
// deadline wins: a 60 s limit shrinks to 2 s, a 1 s limit stays.
void Connection::reserveForSa(size_t connectionLimit) {
    reservedLimit_ = connectionLimit;
    // Whoever takes the kept slot without being sa must not keep it long.
    loginDeadline_ = std::min(loginDeadline_, std::chrono::steady_clock::now() +
                                                  std::chrono::seconds(2));
}

bool Connection::start() {
    try {
        reader_ = std::thread([this] { readerLoop(); });
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        stop();  // a reader already started sees the socket shut and ends
        // Normally run() sets this at its end, but here the worker does not exist.
        finished_ = true;
        return false;
    }
    return true;
}

// stopping_ is set under the lock so that a thread between testing its condition and going to
// sleep cannot miss the wake-up. The socket is shut down and not closed: that ends a blocked recv
// or send while the descriptor stays valid for both threads. Calling it again does no harm to the
// state, and the destructor does so.
void Connection::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    cancel_.cancel();
    ::shutdown(fd_, SHUT_RDWR);
}

void Connection::push(Item item) {
    std::unique_lock lock(mutex_);
    // Only packets wait for room. Attention and Closed items enter a full queue at once, since the
    // worker needs them to give up or end. Once stopping, packets pass too, so the reader cannot
    // hang here.
    if (item.kind == Item::PacketItem)
        cv_.wait(lock, [this] { return stopping_ || queue_.size() < kQueueLimit; });
    if (item.kind == Item::Attention) {
        // One pending attention says it all: a client streaming them gets no memory for it.
        for (const Item& queued : queue_)
            if (queued.kind == Item::Attention) return;
        // Only the kind matters to the worker, so the payload is released before queueing.
        item.packet.payload.clear();
        item.packet.payload.shrink_to_fit();
    }
    queue_.push_back(std::move(item));
    lock.unlock();
    cv_.notify_all();
}

// Called on the worker thread only. After login a client may stay idle without limit; before it,
// the deadline applies.
Connection::Item Connection::pop() {
    if (!loggedIn_) return popBeforeLogin();
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    return takeFront(lock);
}

Connection::Item Connection::takeFront(std::unique_lock<std::mutex>& lock) {
    // The callers wait for an item or for stopping_, so an empty queue here means stopping, and
    // the default item reads as Closed. Items still queued are handed out first.
    if (queue_.empty()) return Item{};
    Item item = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // Wakes a reader waiting for room in push(); the same condition variable serves both
    // directions.
    cv_.notify_all();
    return item;
}

Connection::Item Connection::popBeforeLogin() {
    std::unique_lock lock(mutex_);
    // The deadline is a fixed point in time, not a pause per packet, so a client that trickles its
    // login in small packets gains no time.
    if (!cv_.wait_until(lock, loginDeadline_, [this] { return stopping_ || !queue_.empty(); })) {
        lock.unlock();
        std::fprintf(stderr, "quillon-server: connection %d: no login within %lld ms; closing it\n",
                     number_, static_cast<long long>(context_.loginTimeout.count()));
        return Item{};
    }
    return takeFront(lock);
}

void Connection::readerLoop() {
    std::string problem;
    for (;;) {
        uint8_t header[kHeaderSize];
        bool eof = false;
        if (!readFully(fd_, header, sizeof header, eof)) {
            // A close between two packets is an ordinary goodbye and is not reported.
            if (!eof) problem = "connection lost or truncated packet header";
            break;
        }
        // After login an unknown request is answered with an error instead.
        if (!loggedInSeen_.load() && !isRequestType(header[0])) {
            problem = "unknown packet type " + std::to_string(header[0]);
            break;
        }
        // Big-endian, and the header counts too: bytes 01 08 mean 264 bytes in all.
        const size_t length = (size_t(header[2]) << 8) | header[3];
        // Without this test the subtraction below would wrap round to a huge size.
        if (length < kHeaderSize) {
            problem = "packet length " + std::to_string(length) + " is shorter than its header";
            break;
        }
        Item item;
        item.kind = Item::PacketItem;
        item.packet.type = header[0];
        item.packet.status = header[1];
        item.packet.payload.resize(length - kHeaderSize);
        if (!readFully(fd_, reinterpret_cast<uint8_t*>(item.packet.payload.data()),
                       item.packet.payload.size(), eof)) {
            problem = "truncated packet";
            break;
        }
        if (item.packet.type == packet_type::kAttention) {
            // Cancelled here, on the reader's thread, because the worker may be busy in the very
            // request to be stopped and would not pop the item until it ended. The worker clears
            // the flag when it acknowledges.
            cancel_.cancel();
            item.kind = Item::Attention;
        }
        push(std::move(item));
    }
    bool stopping;
    {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
    }
    // stop() makes recv fail as well; that is our own doing and not worth a message.
    if (!problem.empty() && !stopping)
        std::fprintf(stderr, "quillon-server: connection %d: %s; closing it\n", number_,
                     problem.c_str());
    // Nobody is left to read results, so a running request is told to stop; the Closed item then
    // ends the worker after what is already queued.
    cancel_.cancel();
    push(Item{});
}

// The worker thread's body. Exceptions must end here: one leaving a thread function would
// terminate the whole server, not just this connection.
void Connection::run() {
    try {
        serve();
    } catch (const ProtocolError& e) {
        std::fprintf(stderr, "quillon-server: connection %d: %s; closing it\n", number_, e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillon-server: connection %d: internal error: %s; closing it\n",
                     number_, e.what());
    }
    session_.reset();  // drops the connection's temporary tables
    ::shutdown(fd_, SHUT_RDWR);
    // Set last, when the session is gone and the socket is shut.
    finished_ = true;
}

// Joins a message from its first packet, already popped, and those that follow up to the
// end-of-message bit. `ignored` becomes true if any packet carries the ignore bit. Closed means
// the stream ended midway; Abandoned means an attention came instead of the rest, already
// acknowledged if logged in.
Connection::Collected Connection::collect(const Packet& first, std::string& payload,
                                          bool& ignored) {
    payload = first.payload;
    ignored = first.ignore();
    bool end = first.endOfMessage();
    while (!end) {
        Item item = pop();
        if (item.kind == Item::Closed) return Collected::Closed;
        if (item.kind == Item::Attention) {
            if (loggedIn_) acknowledgeAttention();  // the client gave up on the half-sent request
            return Collected::Abandoned;
        }
        if (item.packet.type != first.type)
            throw ProtocolError("packet type changes within a message");
        const size_t limit = loggedIn_ ? kMaxMessage : kMaxLoginMessage;
        // Checked before appending, so the held message does not grow past the limit.
        if (payload.size() + item.packet.payload.size() > limit)
            throw ProtocolError("request larger than " + std::to_string(limit) + " bytes");
        payload += item.packet.payload;
        ignored = ignored || item.packet.ignore();
        end = item.packet.endOfMessage();
    }
    return Collected::Complete;
}

void Connection::serve() {
    for (;;) {
        Item item = pop();
        if (item.kind == Item::Closed) return;
        if (item.kind == Item::Attention) {
            if (loggedIn_) acknowledgeAttention();
            continue;
        }
        if (!loggedIn_) {
            std::string payload;
            bool ignored = false;
            // Before login an abandoned message ends the connection too, unlike the later stage,
            // which goes on to the next request.
            if (collect(item.packet, payload, ignored) != Collected::Complete) return;
            // PRELOGIN is optional but accepted once; a second one falls through to the error
            // below.
            if (item.packet.type == packet_type::kPrelogin && !preloginSeen_) {
                preloginSeen_ = true;
                if (!handlePrelogin(payload)) return;
            } else if (item.packet.type == packet_type::kLogin7) {
                if (!handleLogin(payload)) return;
            } else {
                throw ProtocolError("packet type " + std::to_string(item.packet.type) +
                                    " before login");
            }
            continue;
        }
        // Handled before collect(), since a bulk load is streamed packet by packet and kHeld-whole
        // limits do not suit it. If the first packet is already marked ignored, it takes the
        // ordinary path and gets an error DONE.
        if (item.packet.type == packet_type::kBulkLoad && !item.packet.ignore()) {
            // The same packet type also carries the data of a pending text write; the session
            // knows which one it waits for.
            if (const auto textType = session_->pendingWriteText()) {
                handleTextData(item.packet, *textType);
                if (sink_->failed()) return;
                continue;
            }
            handleBulkLoad(std::move(item.packet));
            continue;
        }
        std::string payload;
        bool ignored = false;
        const Collected collected = collect(item.packet, payload, ignored);
        if (collected == Collected::Closed) return;
        if (collected == Collected::Abandoned) continue;
        if (ignored) {
            // The request is not run, yet the client waits for a reply to it.
            sink_->done(DoneKind::Done, done_status::kError, cur_cmd::kNone, 0);
            sink_->endReply();
            continue;
        }
        // A pooled connection handed to its next user: the client asks for a reset
        // in the header of the request's first packet.
        using namespace packet_status;
        if (item.packet.status & (kResetConnection | kResetConnectionSkipTransaction)) {
            // Runs before the request is dispatched, so the request sees the reset session, and
            // the acknowledgement goes out within its reply. The argument is true when only the
            // skip-transaction bit is set; with both bits, the plain reset wins.
            session_->resetConnection((item.packet.status & kResetConnection) == 0, *sink_);
            sink_->envChange(EnvChangeType::ResetAck, "", "");
        }
        switch (item.packet.type) {
            case packet_type::kSqlBatch:
                handleBatch(std::move(payload));
                break;
            case packet_type::kRpc:
                handleRpc(std::move(payload));
                break;
            case packet_type::kTransaction:
                handleTransaction(std::move(payload));
                break;
            default:
                unknownRequest("packet type " + std::to_string(item.packet.type) +
                               " is not a request this server takes");
                break;
        }
        if (sink_->failed()) return;
    }
}

// The reply goes out even if the client demands encryption, so it learns what the server offers
// before the connection closes.
bool Connection::handlePrelogin(const std::string& payload) {
    const PreloginRequest req = parsePrelogin(payload);
    writer_.begin(packet_type::kReply);
    writer_.put(preloginReply());
    writer_.end();
    if (req.requiresEncryption()) {
        std::fprintf(stderr,
                     "quillon-server: connection %d: client requires encryption, which this server "
                     "does not offer; closing it\n",
                     number_);
        return false;
    }
    return true;
}

// Sends a complete reply by itself; the callers then return false, which ends serve() and closes
// the connection.
void Connection::loginFailed(const Message& m) {
    sink_->message(m);
    sink_->done(DoneKind::Done, done_status::kError, cur_cmd::kNone, 0);
    sink_->endReply();
}

// Cheap refusals come first: integrated security, the slot kept for sa, the throttle. Then the
// password is checked, the answer waits for its time, and the session is made and put into the
// requested database. Nothing marks the connection as logged in until all of that has succeeded.
bool Connection::handleLogin(const std::string& payload) {
    const LoginRequest req = parseLogin7(payload);
    tdsVersion_ = negotiateTdsVersion(req.tdsVersion);
    sink_->setTdsVersion(tdsVersion_);
    Server& server = *context_.server;
    if (req.integratedSecurity) {
        loginFailed(
            errorMessage(18452, 14,
                         "Login failed. The login is from an untrusted domain and cannot be used "
                         "with Windows authentication."));
        return false;
    }
    const bool sa = equalsNoCase(req.userName, "sa");
    if (reservedForSa() && !sa) {
        loginFailed(errorMessage(
            17809, 20,
            "Could not connect because the maximum number of '" + std::to_string(reservedLimit_) +
                "' user connections has already been reached. The system administrator can use "
                "sp_configure to increase the maximum value. The connection has been closed."));
        return false;
    }
    const Message badLogin =
        errorMessage(18456, 14, "Login failed for user '" + req.userName + "'.");
    const std::string laterLogin = "Login failed for user '" + req.userName + "'. ";
    // The earliest moment to answer. The throttle may move it later, or return nothing, which
    // refuses the login without checking the password. Without a throttle the answer is due at
    // once.
    auto answerAt = std::optional(std::chrono::steady_clock::now());
    if (context_.throttle) answerAt = context_.throttle->attempt(peer_.address, req.userName);
    if (!answerAt) {
        loginFailed(errorMessage(18456, 14, laterLogin + "Too many failed logins; try again later."));
        return false;
    }
    bool checked = true;
    bool good = false;
    {
        // sa's password is compared, not hashed: a flood of other logins cannot keep sa out.
        auto turn = context_.checks && !sa ? context_.checks->acquire(peer_.address, cancel_)
                                           : LoginCheckPool::Turn();
        // False only if a turn was needed and not obtained. `turn` lives just for this block, so
        // it is gone before the wait below and a delayed client does not hold up other checks.
        checked = sa || !context_.checks || turn;
        if (checked) good = server.checkLogin(req.userName, req.password);
    }
    if (good && context_.throttle) context_.throttle->succeeded(peer_.address, req.userName);
    // Right or wrong, the answer waits its turn: silence tells nothing.
    const auto now = std::chrono::steady_clock::now();
    // Rounded up so that the answer is not early: 1.2 ms left waits 2 ms. A true result means the
    // wait was cut short by cancel_.
    if (*answerAt > now &&
        cancel_.waitFor(std::chrono::ceil<std::chrono::milliseconds>(*answerAt - now)))
        return false;  // the client went
    if (!checked) {
        loginFailed(errorMessage(18456, 14,
                                 laterLogin + "The server is busy checking other logins; try "
                                              "again later."));
        return false;
    }
    if (!good) {
        loginFailed(badLogin);
        return false;
    }
    SessionInfo info;
    info.spid = spid();
    info.login = req.userName;
    info.hostName = req.hostName;
    info.appName = req.appName;
    info.clientInterface = req.clientInterface;
    info.language = req.language.empty() ? "us_english" : req.language;
    info.tdsVersion = tdsVersion_;
    info.odbc = (req.optionFlags2 & 0x02) != 0;
    session_ = server.createSession(info);
    if (!session_) {
        loginFailed(badLogin);
        return false;
    }
    if (!req.database.empty()) {
        Message error;
        if (!session_->useDatabaseAtLogin(req.database, error)) {
            // The database's own error goes first, then the general login failure that ends the
            // reply.
            sink_->message(error);
            loginFailed(badLogin);
            return false;
        }
    }
    const std::string database = session_->currentDatabase();
    const uint32_t packetSize = negotiatePacketSize(req.packetSize);

    sink_->envChange(EnvChangeType::Database, database, "master");
    Message changed;
    changed.number = 5701;
    changed.state = 2;
    changed.text = "Changed database context to '" + database + "'.";
    sink_->message(changed);
    sink_->envChange(EnvChangeType::Collation, {}, {});
    sink_->envChange(EnvChangeType::Language, "us_english", "");
    Message language;
    language.number = 5703;
    language.state = 1;
    language.text = "Changed language setting to us_english.";
    sink_->message(language);
    sink_->loginAck(tdsVersion_);
    // The old value is the size the client asked for, or the agreed size if it sent 0.
    sink_->envChange(EnvChangeType::PacketSize, std::to_string(packetSize),
                     std::to_string(req.packetSize ? req.packetSize : packetSize));
    sink_->done(DoneKind::Done, 0, cur_cmd::kNone, 0);
    // Before the reply goes out: the reader may meet the client's next packet at once.
    loggedInSeen_ = true;
    sink_->endReply();
    // After endReply, so the login reply still goes out in the old packet size and the new one
    // starts with the next reply.
    writer_.setPacketSize(packetSize);
    loggedIn_ = true;
    return !sink_->failed();
}

void Connection::handleBatch(std::string payload) {
    const std::string sql = parseSqlBatch(std::move(payload), tdsVersion_);
    // A batch that may hand a password on is written once it has run: only then is it
    // known what reached a password argument.
    const bool later = context_.log && context_.log->waitsForRun(sql);
    // Logged before it runs, so a batch that brings the server down is still on record.
    if (context_.log && !later) context_.log->append(number_, sql);
    session_->executeBatch(sql, *sink_, cancel_);
    // Taken after every batch, logged or not, so that none are left over for a later batch's
    // entry.
    const auto passwords = session_->takePasswordsReceived();
    if (later) context_.log->append(number_, sql, passwords);
    sink_->endReply();
}

void Connection::handleRpc(std::string payload) {
    std::vector<RpcRequest> rpcs;
    try {
        rpcs = parseRpc(std::move(payload), tdsVersion_);
    } catch (const ProtocolError& e) {
        // The message arrived whole, so the connection stays in step; only this request fails.
        sink_->message(
            errorMessage(8009, 16,
                         std::string("The incoming tabular data stream (TDS) remote procedure "
                                     "call (RPC) protocol stream is incorrect: ") +
                             e.what() + "."));
        sink_->done(DoneKind::Done, done_status::kError, cur_cmd::kNone, 0);
        sink_->endReply();
        return;
    }
    for (const RpcRequest& rpc : rpcs) {
        // An attention during one call also drops the calls after it in the same message.
        if (cancel_.cancelled()) break;
        session_->executeRpc(rpc, *sink_, cancel_);
    }
    session_->takePasswordsReceived();  // RPCs are not logged
    sink_->endReply();
}

void Connection::handleTransaction(std::string payload) {
    TransactionManagerRequest req;
    try {
        req = parseTransactionRequest(std::move(payload), tdsVersion_);
    } catch (const ProtocolError& e) {
        unknownRequest(e.what());
        return;
    }
    session_->transaction(req, *sink_);
    sink_->endReply();
}

// The message arrived whole, so the connection stays in step: only this request fails.
void Connection::unknownRequest(const std::string& what) {
    sink_->message(errorMessage(
        4002, 16,
        "The incoming tabular data stream (TDS) protocol stream is incorrect: " + what + "."));
    sink_->done(DoneKind::Done, done_status::kError, cur_cmd::kNone, 0);
    sink_->endReply();
}

// The data of dbwritetext / ct_send_data: a 4-byte length, then the bytes.
void Connection::handleTextData(const Packet& first, SqlType type) {
    std::string payload;
    bool ignored = false;
    const Collected collected = collect(first, payload, ignored);
    if (collected == Collected::Closed) throw ProtocolError("connection closed during text data");
    if (collected == Collected::Abandoned) return;
    if (payload.size() >= 4) {
        const uint32_t size = uint32_t(uint8_t(payload[0])) | (uint32_t(uint8_t(payload[1])) << 8) |
                              (uint32_t(uint8_t(payload[2])) << 16) |
                              (uint32_t(uint8_t(payload[3])) << 24);
        // The prefix is little-endian and removed only if it matches exactly: 05 00 00 00 followed
        // by five bytes loses four bytes. Anything else is kept whole as data.
        if (size == payload.size() - 4) payload.erase(0, 4);
    }
    // An ignored message still reaches the session, as empty data, so the pending write is
    // answered.
    if (ignored) payload.clear();
    if (type == SqlType::Text) payload = cp1252ToUtf8(payload);
    session_->writeTextData(std::move(payload), *sink_);
    sink_->endReply();
}

// Discards the rest of a message so that the next pop starts a new one; leftover packets would
// otherwise be taken for another bulk load. It stops at an attention, since the client then sends
// no more of this message.
void Connection::drainMessage(bool& endSeen, bool& attention) {
    while (!endSeen && !attention) {
        Item item = pop();
        if (item.kind == Item::Closed) throw ProtocolError("connection closed during a bulk load");
        if (item.kind == Item::Attention) {
            attention = true;
            return;
        }
        endSeen = item.packet.endOfMessage();
    }
}

void Connection::handleBulkLoad(Packet first) {
    bool endSeen = false;
    bool abandoned = false;
    bool attention = false;
    std::string firstPayload = std::move(first.payload);
    bool firstTaken = false;
    endSeen = first.endOfMessage();
    abandoned = first.ignore();
    // Packets are pulled one by one as the engine asks for rows.
    MessageStream in([&](std::string& chunk) {
        // The first packet was popped by serve(), so its payload is handed over before the queue
        // is asked.
        if (!firstTaken) {
            firstTaken = true;
            chunk = std::move(firstPayload);
            return true;
        }
        if (endSeen || abandoned) return false;
        Item item = pop();
        if (item.kind == Item::Closed) throw ProtocolError("connection closed during a bulk load");
        if (item.kind == Item::Attention) {
            // Only noted here: the acknowledgement has to follow the reply to the load, at the
            // end.
            attention = true;
            return false;
        }
        if (item.packet.type != packet_type::kBulkLoad)
            throw ProtocolError("packet type changes within a message");
        endSeen = item.packet.endOfMessage();
        if (item.packet.ignore()) {
            abandoned = true;
            return false;
        }
        chunk = std::move(item.packet.payload);
        return true;
    });
    BulkLoadReader reader(in, tdsVersion_);
    // Outside any try block here: bad metadata ends the connection through run().
    reader.readColumns();
    std::string failure;
    const BulkRowSource source = [&](Row& out) {
        if (failure.empty() && !abandoned && !attention) {
            try {
                if (reader.next(out)) return true;
            } catch (const ProtocolError& e) {
                // Kept and thrown again after bulkLoad returns, so the exception does not pass
                // through the engine in the middle of a load. The cancel tells the engine that the
                // false below is not a normal end of rows.
                failure = e.what();
                cancel_.cancel();
            }
        }
        if (abandoned) cancel_.cancel();
        return false;
    };
    session_->bulkLoad(reader.columns(), source, *sink_, cancel_);
    if (!failure.empty()) throw ProtocolError(failure);
    // The engine may stop asking for rows before the message ends, and the reader stops at a DONE
    // token.
    drainMessage(endSeen, attention);
    if (abandoned && !attention) {
        // The client gave up on this load (ignore bit): the error DONE tells it so.
        cancel_.reset();
        sink_->done(DoneKind::Done, done_status::kError, cur_cmd::kNone, 0);
    }
    sink_->endReply();
    if (attention) acknowledgeAttention();
}

void Connection::acknowledgeAttention() {
    // Without the reset the next request would start out cancelled. It happens on the worker,
    // which gets here only when the interrupted request has returned.
    cancel_.reset();
    sink_->attentionAck();
}

}  // namespace qsrv::tds

/*
 * Gives a catalog its server connection, borrowed or its own, and collects the errors its batches
 * raise. Run checks that the connection is present and idle, points its messages at the Sink, does
 * the work and puts the previous target back. The Sink writes to lastError_ through a pointer to
 * its session, so both moves must redirect that pointer.
 */
#include "catalog/catalog_session.h"

#include <utility>

CatalogSession CatalogSession::Borrowed(Connection connection, std::function<bool()> ownerBusy) {
    return CatalogSession(connection, OwnedConnection(), false, std::move(ownerBusy));
}

CatalogSession CatalogSession::Own(OwnedConnection connection) {
    // Read first, because the argument is moved from on the next line.
    Connection handle = connection.get();
    return CatalogSession(handle, std::move(connection), true, {});
}

CatalogSession::CatalogSession(Connection connection, OwnedConnection owned, bool owns,
                               std::function<bool()> ownerBusy)
    : connection_(connection),
      owned_(std::move(owned)),
      owns_(owns),
      ownerBusy_(std::move(ownerBusy)),
      sink_(std::make_unique<Sink>(*this)) {}

// The source is left without a connection, so its Run returns NotConnected before it needs the
// sink it gave away.
CatalogSession::CatalogSession(CatalogSession&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)),
      owned_(std::move(other.owned_)),
      owns_(other.owns_),
      ownerBusy_(std::move(other.ownerBusy_)),
      ownerRowCount_(std::move(other.ownerRowCount_)),
      lastError_(std::move(other.lastError_)),
      sink_(std::move(other.sink_)) {
    sink_->session_ = this;
}

CatalogSession& CatalogSession::operator=(CatalogSession&& other) noexcept {
    if (this != &other) {
        Close();
        connection_ = std::exchange(other.connection_, nullptr);
        owned_ = std::move(other.owned_);
        owns_ = other.owns_;
        ownerBusy_ = std::move(other.ownerBusy_);
        ownerRowCount_ = std::move(other.ownerRowCount_);
        lastError_ = std::move(other.lastError_);
        sink_ = std::move(other.sink_);
        sink_->session_ = this;
    }
    return *this;
}

void CatalogSession::Sink::OnServerMessage(int severity, int, const ServerMessage& message) {
    // Lower severities are dropped, and a later error replaces an earlier one.
    if (severity >= 11) session_->lastError_ = ServerMessageText(message);
}

CatalogSession::Outcome CatalogSession::Run(const std::function<void(Connection)>& work) {
    if (!connection_) return Outcome::NotConnected;
    // An own connection is never reported busy, nor is a borrowed one without a test.
    if (!owns_ && ownerBusy_ && ownerBusy_()) return Outcome::Busy;
    lastError_.clear();
    // The mark: while the catalog speaks, the connection's messages come here. The owner's
    // target is put back afterwards (the owner's runner is idle, so nothing else is routed).
    ServerMessageTarget* owner = FindQueryWindow(connection_);
    RegisterMessageTarget(connection_, sink_.get());
    // The destructor puts the owner's target back even when work throws.
    struct Restore {
        Connection c;
        ServerMessageTarget* t;
        ~Restore() { RegisterMessageTarget(c, t); }
    } restore{connection_, owner};
    work(connection_);
    return Outcome::Done;
}

void CatalogSession::Close() {
    // A borrowed connection is only forgotten; its owner closes it.
    owned_.Close();
    connection_ = nullptr;
}

// Also turns a borrowed session into an owning one, after which Run no longer asks ownerBusy_.
void CatalogSession::Replace(OwnedConnection connection) {
    Close();
    connection_ = connection.get();
    owned_ = std::move(connection);
    owns_ = true;
}

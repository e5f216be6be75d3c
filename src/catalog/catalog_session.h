#pragma once

#include <QString>
#include <functional>

#include "dblib/connection.h"
#include "dblib/server_messages.h"

// The connection a catalog window works on: its own (opened from the query window's login,
// closed by Close) or the query window's (borrowed: never closed here, and never used while
// the query window's runner is using it).
class CatalogSession {
public:
    enum class Outcome {
        Done,          // the work ran (its batches may still have failed)
        Busy,          // borrowed connection, the query window is running: nothing sent
        NotConnected,  // no connection (the catalog's own login failed)
    };

    // A borrowed connection with the owner's "is my runner using it" test.
    static CatalogSession Borrowed(Connection connection, std::function<bool()> ownerBusy);
    // A connection of the catalog's own; empty after a failed login.
    static CatalogSession Own(OwnedConnection connection);

    CatalogSession(CatalogSession&& other) noexcept;
    CatalogSession& operator=(CatalogSession&& other) noexcept;
    CatalogSession(const CatalogSession&) = delete;
    CatalogSession& operator=(const CatalogSession&) = delete;
    ~CatalogSession() = default;  // an own connection closes with its owner

    Connection Handle() const { return connection_; }
    bool OwnsConnection() const { return owns_; }
    bool Connected() const { return connection_ != nullptr; }

    // Runs work on the connection with the connection marked as the catalog's for the time
    // of the call: the server messages of its batches go to the catalog (LastMessage), never
    // to the query window's result pane. Runs nothing when busy or not connected.
    Outcome Run(const std::function<void(Connection)>& work);

    // Closes an own connection, once; a borrowed one is left alone.
    void Close();
    // An own connection opened again (after a failed login); closes the old one first.
    void Replace(OwnedConnection connection);

    // The row limit the owner wants in force on a borrowed connection (the catalog's browse
    // puts it back instead of 0). Unset: 0.
    void SetOwnerRowCount(std::function<int()> rowCount) { ownerRowCount_ = std::move(rowCount); }
    int OwnerRowCount() const { return ownerRowCount_ ? ownerRowCount_() : 0; }

    // The last message of severity 11 or more that a catalog batch raised ("" if none since
    // the last Run began).
    QString LastError() const { return lastError_; }

private:
    CatalogSession(Connection connection, OwnedConnection owned, bool owns,
                   std::function<bool()> ownerBusy);

    class Sink : public ServerMessageTarget {
    public:
        explicit Sink(CatalogSession& session) : session_(&session) {}
        void OnServerMessage(int severity, int number, const ServerMessage& message) override;
        CatalogSession* session_;
    };

    Connection connection_ = nullptr;  // borrowed, or owned_'s
    OwnedConnection owned_;
    bool owns_ = false;
    std::function<bool()> ownerBusy_;
    std::function<int()> ownerRowCount_;
    QString lastError_;
    std::unique_ptr<Sink> sink_;
};

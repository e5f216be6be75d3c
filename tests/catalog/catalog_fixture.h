#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "catalog/catalog_node.h"
#include "catalog/catalog_session.h"
#include "dblib/connection.h"
#include "support/local_server.h"

// One quillon-server with the sample database for a test suite, logging every batch it
// receives, and logins to it as the query window and the catalog make them.
class CatalogServer : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A login as the query window makes it; closed with the test.
    Connection Open(ConnectionVariant variant = ConnectionVariant::QueryWindow);
    static LoginInfo Login();

    // The batches the server received since the last call (or the test's start).
    QStringList NewBatches();
    // The program's logins the server lists, once it shows `expected` of them (-1: at once; a
    // closed connection leaves the list a moment after the close) or after two seconds.
    int Processes(Connection c, int expected);
    // Runs a statement and returns the first column of its rows.
    QStringList Column(Connection c, const QString& statement);

    static std::unique_ptr<LocalServer> server_;
    static QString logPath_;
    qint64 logRead_ = 0;
    std::vector<OwnedConnection> open_;
};

// A catalog connection with a session borrowing it and an empty tree, for each test.
class CatalogSessionServer : public CatalogServer {
protected:
    void SetUp() override {
        CatalogServer::SetUp();
        connection_ = Open(ConnectionVariant::Catalog);
        session_ = std::make_unique<CatalogSession>(CatalogSession::Borrowed(connection_, {}));
    }
    void TearDown() override {
        session_.reset();
        CatalogServer::TearDown();
    }

    Connection connection_ = nullptr;
    std::unique_ptr<CatalogSession> session_;
    CatalogTree tree_{QStringLiteral("Server Name")};
};

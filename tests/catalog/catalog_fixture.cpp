/*
 * Runs one server per suite and reads its log back as the list of batches it received. Starting
 * the server empties the way for a fresh log named by process id, and SetUp skips whatever earlier
 * tests left in it. Connections handed out as plain handles stay owned by the fixture until
 * TearDown closes them.
 */
#include "catalog_fixture.h"

#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include "dblib/result_rows.h"
#include "dblib/server_messages.h"
#include "startup/start_up.h"
#include "support/sa_login.h"

std::unique_ptr<LocalServer> CatalogServer::server_;
QString CatalogServer::logPath_;

void CatalogServer::SetUpTestSuite() {
    StartUpServerAccess();
    logPath_ = QDir::temp().filePath(QStringLiteral("quillon-catalog-%1.log").arg(getpid()));
    QFile::remove(logPath_);
    server_ = std::make_unique<LocalServer>(
        std::vector<std::string>{"--memory", "--sample", "--log", logPath_.toStdString()});
}

void CatalogServer::TearDownTestSuite() {
    server_.reset();
    QFile::remove(logPath_);
}

void CatalogServer::SetUp() {
    ASSERT_TRUE(server_ && server_->running()) << (server_ ? server_->startError() : "");
    NewBatches();
}

void CatalogServer::TearDown() {
    open_.clear();
}

LoginInfo CatalogServer::Login() {
    return SaLogin(*server_);
}

Connection CatalogServer::Open(ConnectionVariant variant) {
    LoginInfo login = Login();
    OwnedConnection c = OpenConnection(login, variant);
    WipePassword(login);
    EXPECT_FALSE(c == nullptr);
    Connection handle = c.get();
    // The handle stays valid only while its owner sits in open_, that is until TearDown.
    if (handle) open_.push_back(std::move(c));
    return handle;
}

QStringList CatalogServer::NewBatches() {
    QFile file(logPath_);
    QStringList batches;
    if (!file.open(QIODevice::ReadOnly)) return batches;
    // logRead_ starts at 0 for each test, so the call in SetUp reads past earlier tests' batches.
    file.seek(logRead_);
    QString text = QString::fromUtf8(file.readAll());
    logRead_ = file.pos();
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(QLatin1String("-- connection "))) {
            // Lines ahead of the first header belong to no batch and are dropped.
            batches << QString();
        } else if (!batches.isEmpty()) {
            if (!batches.last().isEmpty()) batches.last() += '\n';
            batches.last() += line;
        }
    }
    for (auto& b : batches) b = b.trimmed();
    return batches;
}

QStringList CatalogServer::Column(Connection c, const QString& statement) {
    QList<ResultRows> sets;
    QStringList out;
    RunQueryToRows(c, statement, sets, true);
    // A statement without result sets, such as a use, gives an empty list.
    if (!sets.isEmpty())
        for (const auto& row : sets.last().rows) out << row.value(0).trimmed();
    return out;
}

int CatalogServer::Processes(Connection c, int expected) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int n = static_cast<int>(
            Column(c, "select spid from master..sysprocesses where program_name = 'Quillon'")
                .size());
        // On a timeout the last count is returned, so the caller's comparison fails and shows it.
        if (expected < 0 || n == expected || waited.elapsed() > 2000) return n;
        QThread::msleep(20);
    }
}

/*
 * Gives the tests of a suite one shared server, and each test its own logged-in connections.
 * Open() stores a connection and its recording pane at the same index of two vectors, by which
 * PaneOf() finds the pane again; Run() clears that pane, runs a batch and returns its lines.
 */
#include "server_session.h"

#include "output_formats.h"
#include "dblib/batch.h"
#include "support/sa_login.h"

std::unique_ptr<LocalServer> ServerSession::server_;

void ServerSession::SetUpTestSuite() {
    dbinit();
    InstallMessageHandlers();
    server_ = std::make_unique<LocalServer>();
}

void ServerSession::TearDownTestSuite() {
    server_.reset();
}

void ServerSession::SetUp() {
    ASSERT_TRUE(server_ && server_->running()) << (server_ ? server_->startError() : "");
}

void ServerSession::TearDown() {
    for (std::size_t i = 0; i < open_.size(); ++i) {
        // Detached before closing, and the panes are destroyed only after the loop, so no late
        // message reaches a dead pane.
        RegisterMessageTarget(open_[i], nullptr);
        CloseConnection(open_[i]);
    }
    open_.clear();
    panes_.clear();
}

Connection ServerSession::Open() {
    OwnedConnection c = OpenAsSa(*server_);
    EXPECT_NE(c, nullptr);
    // Returning before either vector grows keeps their indexes in step.
    if (!c) return nullptr;
    panes_.push_back(std::make_unique<RecordingPane>());
    RegisterMessageTarget(c, panes_.back().get());
    open_.push_back(std::move(c));
    return open_.back();
}

RecordingPane& ServerSession::PaneOf(Connection c) {
    for (std::size_t i = 0; i < open_.size(); ++i)
        if (open_[i] == c) return *panes_[i];
    static RecordingPane none;
    return none;
}

std::vector<std::string> ServerSession::Run(Connection c, const std::string& batch,
                                            const OutputFormat& format) {
    RecordingPane& pane = PaneOf(c);
    pane.Clear();
    TQueryThread runner(c, format, pane);
    runner.Run(QString::fromStdString(batch).split('\n'));
    return pane.Lines();
}

OutputFormat ShowAll(const char* delimiter) {
    return Format(delimiter);
}

/*
 * Gives query window tests a running server, a logged-in window and ways to wait for it. The
 * server lives as long as the suite, while settings, message boxes and the MDI area are rebuilt
 * for each test. The waiting helpers keep the Qt event loop turning through QTest::qWaitFor,
 * because a window ends its run and closes through events.
 */
#include "ui/support/ui_session.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "base/settings.h"

std::unique_ptr<LocalServer> UiSession::server_;

void UiSession::SetUpTestSuite() {
    // A function-local static runs StartUp once per process, although this function is called for
    // each suite.
    static bool started = StartUp({QStringLiteral("quillon")});
    (void)started;
    server_ = std::make_unique<LocalServer>();
}

void UiSession::TearDownTestSuite() {
    server_.reset();
}

void UiSession::SetUp() {
    // A failed assertion leaves SetUp here with area_ still null, which is why TearDown tests it.
    ASSERT_TRUE(server_ && server_->running()) << (server_ ? server_->startError() : "");
    dir_ = std::make_unique<QTemporaryDir>();
    settings::UseFile(dir_->filePath(QStringLiteral("quillon.ini")));
    boxes_ = std::make_unique<UiBoxes>();
    area_ = std::make_unique<QMdiArea>();
    area_->resize(1000, 700);
    area_->show();
}

void UiSession::TearDown() {
    if (area_) {
        // A test may have left the answer at No, and a refused question could keep a window open.
        boxes_->answer = true;
        for (QMdiSubWindow* sub : area_->subWindowList())
            if (auto* w = qobject_cast<TfrmWork*>(sub)) CloseAndWait(w);
    }
    // Taken down in reverse order of SetUp: the boxes outlast the area, and the settings leave the
    // file before its directory is deleted.
    area_.reset();
    boxes_.reset();
    settings::UseFile(QString());
    dir_.reset();
}

TfrmWork::Connector UiSession::SaLogin(const std::string& hostPort) {
    // The host and port are captured by value, so the connector may outlive the caller's string.
    return [hostPort](LoginInfo& login, QWidget*) -> OwnedConnection {
        SetLoginText(login.UserName, QStringLiteral("sa"));
        SetLoginText(login.Password, QString::fromLatin1(LocalServer::kSaPassword));
        SetLoginText(login.ServerName, QString::fromStdString(hostPort));
        return OpenConnection(login, ConnectionVariant::QueryWindow);
    };
}

TfrmWork* UiSession::Open() {
    TfrmWork* w = TfrmWork::Create(area_.get(), SaLogin(server_->hostPort()));
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    area_->addSubWindow(w);
    w->show();
    return w;
}

bool UiSession::WaitIdle(TfrmWork* w, int timeoutMs) {
    return QTest::qWaitFor([&] { return !w->Running(); }, timeoutMs) &&
           // The idle step runs on the event loop right after the runner has gone.
           QTest::qWaitFor([&] { return w->findChild<QWidget*>("btnRunQuery")->isEnabled(); },
                           timeoutMs);
}

bool UiSession::RunAndWait(TfrmWork* w, const QString& text, int timeoutMs) {
    // The spy must exist before the run starts, or a quick run could signal its end unseen. The
    // run has ended once the latest signal carries false.
    QSignalSpy spy(w, &TfrmWork::runStateChanged);
    w->RunQueryText(text);
    bool ended =
        QTest::qWaitFor([&] { return !spy.isEmpty() && !spy.last().at(0).toBool(); }, timeoutMs);
    return ended;
}

bool UiSession::CloseAndWait(TfrmWork* w, int timeoutMs) {
    // QPointer turns null when the window is destroyed, so the wait never touches a dangling w.
    QPointer<TfrmWork> alive(w);
    w->close();
    return QTest::qWaitFor([&] { return alive.isNull(); }, timeoutMs);
}

std::string UiSession::CliOutputOf(const std::string& script, std::vector<std::string> extra) {
    std::vector<std::string> argv = {QUILLON_CLI_PATH, "-S", server_->hostPort(), "-U", "sa"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string out, err;
    runProcess(argv, script, out, err,
               {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword});
    return out;
}

#include <Qsci/qsciscintilla.h>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "startup/start_login.h"
#include "startup/start_up.h"
#include "ui/frame/main_window.h"
#include "ui/support/ui_session.h"

namespace {

class FrameStart : public UiSession {};

// The frame opens the first query window on its timer; a script named on the command line
// is in its editor, and closing the frame asks every window first.
TEST_F(FrameStart, FirstWindowLoadsTheCommandLineScriptAndClosingAsksEveryWindow) {
    const QString script = dir_->filePath("start.sql");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("select 'from the command line' as x\n");
    }
    PendingScriptFile() = ParseCommandLine({"quillon", "a.sql", "-debug", script}).scriptFile;
    QPointer<TfrmMain> frame = new TfrmMain;
    frame->SetConnector(SaLogin(server_->hostPort()));
    frame->show();
    EXPECT_EQ(frame->windowTitle(), "Quillon");
    EXPECT_TRUE(frame->QueryWindows().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->QueryWindows().size() == 1; }, 10000));
    TfrmWork* first = frame->QueryWindows().first();
    EXPECT_EQ(first->Editor()->text(), "select 'from the command line' as x\n");
    EXPECT_EQ(first->findChild<QLabel*>("pnlFileName")->text(), script);
    EXPECT_TRUE(PendingScriptFile().isEmpty());

    TfrmWork* second = frame->NewQueryWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Editor()->text().isEmpty());

    boxes_->answer = false;  // the first window says No: everything stays
    frame->close();
    QTest::qWait(50);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame->QueryWindows().size(), 2);
    EXPECT_EQ(boxes_->confirms.size(), 1);

    boxes_->answer = true;
    boxes_->confirms.clear();
    second->RunQueryText("waitfor delay '00:00:20'");  // a window that is still running
    frame->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->QueryWindows().isEmpty(); }, 20000));
    EXPECT_EQ(boxes_->confirms.size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isVisible(); }, 5000));
    delete frame.data();
}

// A complete login on the command line: the first window opens logged in, on the database
// given, with the keyboard in its editor, and no Connect dialog.
TEST_F(FrameStart, FirstWindowLogsInWithTheCommandLineLogin) {
    CliOutputOf("create database frame_start_db\n");
    const QString host = QString::fromStdString(server_->hostPort());
    std::optional<StartLogin> start = MakeStartLogin(
        ParseCommandLine({"quillon", "-S", host, "-U", "sa", "-d", "frame_start_db"}),
        LocalServer::kSaPassword);
    ASSERT_TRUE(start && start->complete);
    QPointer<TfrmMain> frame = new TfrmMain;
    frame->SetConnector([](LoginInfo&, QWidget*) -> OwnedConnection {
        ADD_FAILURE() << "the Connect dialog was asked for";
        return {};
    });
    frame->SetStartLogin(*start);
    frame->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->QueryWindows().size() == 1; }, 10000));
    TfrmWork* first = frame->QueryWindows().first();
    EXPECT_EQ(first->windowTitle(), "Query - " + host + "\\frame_start_db\\sa");
    EXPECT_EQ(first->focusWidget(), first->Editor());
    EXPECT_TRUE(boxes_->errors.isEmpty()) << boxes_->errors.join('|').toStdString();
    boxes_->answer = true;
    frame->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->QueryWindows().isEmpty(); }, 20000));
    delete frame.data();
}

}  // namespace

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "ui/support/ui_session.h"

namespace {

// The run figures in the status panel: what Stop left, and whose run they are.
class StatusPanel : public UiSession {
protected:
    static void SetUpTestSuite() {
        UiSession::SetUpTestSuite();
        server_ = std::make_unique<LocalServer>(std::vector<std::string>{"--memory", "--sample"});
    }
    static QString RunInfo(TfrmWork* w) {
        return w->findChild<QLabel*>(QStringLiteral("pnlRunInfo"))->text();
    }
};

TEST_F(StatusPanel, StopSaysSoWithTheRowsThatHadArrived) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, "select 1 as a union select 2"));
    EXPECT_EQ(RunInfo(w).left(7), "2 rows,") << RunInfo(w).toStdString();

    // Stop once the rows are in. Whether it meets the end of their batch (which lets the
    // short wait after it run) or the wait itself, the run ends stopped, after 500 rows.
    w->RunQueryText(
        "use sales\ngo\nselect order_id from order_items\ngo\nwaitfor delay '00:00:03'");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w->ResultText().contains("(500 rows effected)"); }, 20000));
    w->btnStopQueryClick();
    ASSERT_TRUE(WaitIdle(w, 30000));
    EXPECT_TRUE(QRegularExpression("^Stopped after 500 rows, \\d+\\.\\d\\d s$")
                    .match(RunInfo(w))
                    .hasMatch())
        << RunInfo(w).toStdString();

    // The next run that ends by itself says nothing of a stop.
    ASSERT_TRUE(RunAndWait(w, "select 1 as a"));
    EXPECT_EQ(RunInfo(w).left(6), "1 row,") << RunInfo(w).toStdString();
}

TEST_F(StatusPanel, EachQuerySetShowsTheFiguresOfItsOwnRun) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunAndWait(w, "select 1 as a"));
    EXPECT_EQ(RunInfo(w).left(6), "1 row,");

    w->btnNewQueryClick();
    EXPECT_EQ(RunInfo(w), "") << "a new set has not run";
    ASSERT_TRUE(RunAndWait(w, "select 1 as a union select 2 union select 3"));
    EXPECT_EQ(RunInfo(w).left(7), "3 rows,");

    w->cmbQueriesClick(0);
    EXPECT_EQ(RunInfo(w).left(6), "1 row,") << RunInfo(w).toStdString();
    w->cmbQueriesClick(1);
    EXPECT_EQ(RunInfo(w).left(7), "3 rows,") << RunInfo(w).toStdString();

    // Clearing a set clears its figures too.
    boxes_->answer = true;
    w->btnClearClick();
    EXPECT_EQ(RunInfo(w), "");
    w->cmbQueriesClick(0);
    EXPECT_EQ(RunInfo(w).left(6), "1 row,");
}

}  // namespace

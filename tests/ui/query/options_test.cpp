/*
 * Checks the query options at three depths: the dialog alone, the dialog opened by the window's
 * button, and a window whose server logs its batches. A QueryOptions value carries the choices:
 * Load puts it into the controls, Taken reads it back, and ApplyOptions writes it to the settings
 * store and passes it to the output format and the server. A window created later takes its
 * starting options from that store.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "../../dblib/expected_text.h"
#include "base/settings.h"
#include "ui/query/options_dialog.h"
#include "ui/support/ui_session.h"

namespace {

class Options : public UiSession {};

template <typename T>
T* Control(QWidget* dialog, const char* name) {
    T* c = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST_F(Options, DialogRulesAndMapping) {
    QueryOptions stored;
    stored.AbortArith = stored.IgnoreArith = true;
    stored.NoExecute = stored.StatIO = true;
    stored.Delimiter = "comma";
    TfrmQOption dialog;
    dialog.Load(stored);
    // The four flags are loaded together, and each box must show its stored tick and be disabled
    // at the same time: a locked choice is still displayed.
    for (const char* name :
         {"chkAbortArithmetic", "chkIgnoreArithmetic", "chkNoExecute", "chkStatsIO"}) {
        EXPECT_TRUE(Control<QCheckBox>(&dialog, name)->isChecked()) << name;
        EXPECT_FALSE(Control<QCheckBox>(&dialog, name)->isEnabled()) << name;
    }
    auto* format = Control<QComboBox>(&dialog, "cmbFormat");
    EXPECT_EQ(format->currentText(), "Comma Separated (CSV)");
    EXPECT_FALSE(Control<QCheckBox>(&dialog, "chkRightAligned")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(&dialog, "txtDelimiter")->isEnabled());

    // Right alignment goes with entry 0. Moving from there to entry 3 has to drop the tick as
    // well, and it opens the delimiter field.
    format->setCurrentIndex(0);
    auto* right = Control<QCheckBox>(&dialog, "chkRightAligned");
    EXPECT_TRUE(right->isEnabled());
    right->setChecked(true);
    format->setCurrentIndex(3);
    EXPECT_FALSE(right->isChecked());
    auto* delimiter = Control<QLineEdit>(&dialog, "txtDelimiter");
    EXPECT_TRUE(delimiter->isEnabled());
    delimiter->setText("comma");  // typed by hand: reopens as CSV
    // Text that is no number is taken as a RowCount of 0.
    Control<QLineEdit>(&dialog, "txtRowCount")->setText("many");
    QueryOptions taken = dialog.Taken();
    EXPECT_EQ(taken.Delimiter, "comma");
    EXPECT_EQ(taken.RowCount, 0);
    dialog.Load(taken);
    EXPECT_EQ(format->currentIndex(), 1);

    // An empty delimiter under entry 3 must survive the round trip: Taken gives "", and Load
    // returns to entry 3 with an empty field, not to a named format.
    delimiter->clear();
    format->setCurrentIndex(3);
    taken = dialog.Taken();
    EXPECT_EQ(taken.Delimiter, "");
    dialog.Load(taken);
    EXPECT_EQ(format->currentIndex(), 3);
    EXPECT_TRUE(delimiter->text().isEmpty());
}

// The window's Options button: Cancel changes nothing, Ok takes the dialog's choices.
TEST_F(Options, OptionButtonOkAndCancel) {
    TfrmWork* w = Open();
    ASSERT_NE(w, nullptr);
    // Arm this before btnOptionClick: the dialog is modal, so the timer has to fire while that
    // call is still waiting for it. Both answers tick chkNoCount, which leaves the button as the
    // only difference.
    auto answer = [](bool ok) {
        QTimer::singleShot(100, [ok] {
            auto* dialog = qobject_cast<TfrmQOption*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QCheckBox*>("chkNoCount")->setChecked(true);
            dialog->findChild<QPushButton*>(ok ? "btnOk" : "btnCancel")->click();
        });
    };
    answer(false);
    w->btnOptionClick();
    EXPECT_FALSE(w->Options().NoCount);
    // The default "" coming back shows that Cancel left no value in the store, not even "0".
    EXPECT_TRUE(ReadSetting("NoCount", "").isEmpty());
    answer(true);
    w->btnOptionClick();
    EXPECT_TRUE(w->Options().NoCount);
    EXPECT_EQ(ReadSetting("NoCount", ""), "1");
    ASSERT_TRUE(RunAndWait(w, "select 1 as n"));
    EXPECT_FALSE(w->ResultText().contains("effected"));
}

// Ok in the dialog: the settings store, the connection and the output format follow.
TEST_F(Options, ApplyReachesTheServerAndTheStore) {
    // The log is asked for on the server's command line, so this test starts its own server and
    // creates the window by hand.
    const QString log = dir_->filePath("batches.log");
    LocalServer logged({"--memory", "--log", log.toStdString()});
    ASSERT_TRUE(logged.running()) << logged.startError();
    TfrmWork* w = TfrmWork::Create(area_.get(), SaLogin(logged.hostPort()));
    ASSERT_NE(w, nullptr);
    area_->addSubWindow(w);
    w->show();

    QueryOptions o = w->Options();
    EXPECT_TRUE(o.Header);
    EXPECT_EQ(o.Delimiter, "column");
    o.NoCount = true;
    o.StatTime = true;
    o.RowCount = 2;
    o.Delimiter = "|";
    w->ApplyOptions(o);
    EXPECT_EQ(ReadSetting("NoCount", ""), "1");
    EXPECT_EQ(ReadSetting("StatTime", ""), "1");
    EXPECT_EQ(ReadSetting("AbortArith", ""), "0");
    EXPECT_EQ(ReadSetting("RowCount", ""), "2");
    EXPECT_EQ(ReadSetting("Delimiter", ""), "|");
    EXPECT_EQ(w->Format().Delimiter, "|");
    EXPECT_FALSE(w->Format().ShowCounts);

    ASSERT_TRUE(RunAndWait(w, "select name from sysobjects"));
    // The header and two rows, delimited; no count; the time statistics around them.
    const QStringList lines = w->ResultText().split('\n');
    EXPECT_EQ(lines.filter(QRegularExpression("\\|$")).size(), 3) << w->ResultText().toStdString();
    EXPECT_TRUE(lines.contains("name|")) << w->ResultText().toStdString();
    EXPECT_FALSE(w->ResultText().contains("effected"));
    EXPECT_TRUE(w->ResultText().contains("Execution Times"));

    // The log shows what reached the server. "set arithabort off" is expected too, so an option
    // left off is sent as well as those switched on.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString batches = QString::fromUtf8(file.readAll());
    for (const char* set :
         {"set nocount on", "set statistics time on", "set rowcount 2", "set arithabort off"})
        EXPECT_TRUE(batches.contains(set, Qt::CaseInsensitive)) << set << "\n"
                                                                << batches.toStdString();

    // A new window starts with what was confirmed last.
    TfrmWork* v = TfrmWork::Create(area_.get(), SaLogin(logged.hostPort()));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Options().NoCount);
    EXPECT_EQ(v->Options().Delimiter, "|");
    delete v;
}

}  // namespace

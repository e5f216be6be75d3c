/*
 * Checks that ShowError, ShowInfo and Confirm put their box on the UI thread whichever thread
 * calls them, and that the caller is held until the box is answered. An Answerer is started before
 * the call; its timer fires inside the box's event loop, records what it sees and presses a
 * button. For a call from another thread the UI thread must keep processing events meanwhile, or
 * no box could appear.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "ui/common/gui_message_boxes.h"

namespace {

// Answers the next message box with `button` from inside the box's own event loop, and
// notes what the box looked like and whether `stillWaiting` held while it was open.
class Answerer {
public:
    // The flag is the one a runner sets once its call has returned. Without it there is no second
    // thread to watch, and callerWaited becomes true as soon as a box is answered.
    Answerer(QMessageBox::StandardButton button, const std::atomic<bool>* returned = nullptr)
        : button_(button), returned_(returned) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    bool answered = false;
    QThread* thread = nullptr;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    bool callerWaited = false;

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || answered) return;
        // Set before the wait below: qWait processes events, so the timer fires again during it,
        // and without this the nested Poll would answer the box as well.
        answered = true;
        thread = box->thread();
        icon = box->icon();
        text = box->text();
        QTest::qWait(30);  // give a caller that does not wait the time to run on
        callerWaited = returned_ == nullptr || !returned_->load();
        // Escape stands for the key here, not for a button to look up on the box.
        if (button_ == QMessageBox::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(button_)->click();
    }
    QMessageBox::StandardButton button_;
    const std::atomic<bool>* returned_;
    QTimer timer_;
};

}  // namespace

class GuiMessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, so every row starts with these boxes
    // installed and hands back the previous ones.
    void init() { previous_ = SetMessageBoxes(&boxes_); }
    void cleanup() { SetMessageBoxes(previous_); }

    // A runner's box is shown by the UI thread, and the runner waits until it is answered.
    void runnerWaitsWhileTheUiThreadShowsTheBox_data() {
        QTest::addColumn<int>("kind");  // 0 error, 1 info, 2 confirm
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("answer");
        QTest::newRow("error") << 0 << int(QMessageBox::Ok) << int(QMessageBox::Critical) << false;
        QTest::newRow("info") << 1 << int(QMessageBox::Ok) << int(QMessageBox::Information)
                              << false;
        QTest::newRow("confirm yes")
            << 2 << int(QMessageBox::Yes) << int(QMessageBox::Question) << true;
        QTest::newRow("confirm no")
            << 2 << int(QMessageBox::No) << int(QMessageBox::Question) << false;
        QTest::newRow("confirm escape")
            << 2 << int(QMessageBox::Escape) << int(QMessageBox::Question) << false;
    }
    void runnerWaitsWhileTheUiThreadShowsTheBox() {
        QFETCH(int, kind);
        QFETCH(int, button);
        QFETCH(int, icon);
        QFETCH(bool, answer);
        std::atomic<bool> returned{false};
        // Starts as the opposite of the expected answer, so a result that is never stored fails:
        // for a yes it begins as false and has to become true.
        std::atomic<bool> result{!answer};
        Answerer answerer(QMessageBox::StandardButton(button), &returned);
        QThread* runnerThread = nullptr;
        std::thread runner([&] {
            runnerThread = QThread::currentThread();
            const QString text = QStringLiteral("Process is dead");
            if (kind == 0) ShowError(text);
            if (kind == 1) ShowInfo(text);
            if (kind == 2) result = Confirm(text);
            returned = true;
        });
        // This wait runs the UI thread's event loop, which is what lets the box open and the timer
        // answer it. A plain join here would block both threads for good.
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 10000);
        runner.join();
        QVERIFY(answerer.answered);
        QCOMPARE(answerer.thread, QApplication::instance()->thread());
        QVERIFY(answerer.thread != runnerThread);
        QCOMPARE(int(answerer.icon), icon);
        QCOMPARE(answerer.text, QStringLiteral("Process is dead"));
        QVERIFY2(answerer.callerWaited, "the runner went on before the box was answered");
        if (kind == 2) QCOMPARE(result.load(), answer);
    }

    // On the UI thread the box is shown directly: a hand-over would wait for itself.
    void uiThreadShowsItsOwnBoxDirectly() {
        Answerer answerer(QMessageBox::Yes);
        QVERIFY(Confirm(QStringLiteral("Save changes?")));
        QVERIFY(answerer.answered);
        QCOMPARE(answerer.thread, QApplication::instance()->thread());
        QCOMPARE(int(answerer.icon), int(QMessageBox::Question));
    }

private:
    GuiMessageBoxes boxes_;
    MessageBoxes* previous_ = nullptr;
};

QTEST_MAIN(GuiMessageBoxesTest)
#include "gui_message_boxes_test.moc"

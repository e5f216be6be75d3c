/*
 * Runs a real event loop under QuillonApplication to see that an exception leaving an event
 * handler ends neither the loop nor the program. Two events are posted to one object: the first
 * throws, and the second can be counted only if the loop survived.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include "base/recording_boxes.h"
#include "ui/frame/application.h"

namespace {

class Throwing : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (++handled == 1) throw std::runtime_error("the handler failed");
        return true;
    }
};

// An exception out of an event handler is shown and the program goes on.
TEST(ApplicationTest, EscapedExceptionIsShownAndTheLoopGoesOn) {
    RecordingBoxes boxes;
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QTimer::singleShot(50, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(target.handled, 2);
    EXPECT_EQ(boxes.errors, QStringList{QStringLiteral("the handler failed")});
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform while the application object is constructed, so the default has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QuillonApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

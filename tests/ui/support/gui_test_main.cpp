#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// GoogleTest with a QApplication for widget tests. CMake runs them with the offscreen
// platform; test mode keeps Qt's own standard locations away from the user's files.
int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

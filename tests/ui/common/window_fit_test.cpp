/*
 * Shows dialogs while a window_fit::DialogFitter watches the whole application as an event filter,
 * then measures what the shown dialog looks like. The fitter has to be installed on qApp before
 * show(), because the tests never call it directly. Sizes are read once the dialog exists on
 * screen, and each test takes its fitter off the application again at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/common/window_fit.h"

namespace {

// A narrow dialog is widened so that the window system can show its whole title.
TEST(WindowFit, NarrowDialogsGetTheWidthOfTheirTitles) {
    // The display name belongs in the measured width, since Qt can append it to a window's title;
    // the expected text below ends with the same name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
    window_fit::DialogFitter fitter;
    qApp->installEventFilter(&fitter);
    for (const char* title : {"Query Options", "Input Required", "Configuration Screen"}) {
        SCOPED_TRACE(title);
        QDialog dialog;
        dialog.setWindowTitle(QString::fromLatin1(title));
        (new QVBoxLayout(&dialog))->addWidget(new QLabel(QStringLiteral("x")));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Bold text is usually the wider, so measuring with it covers title bars that draw their
        // titles bold.
        const QFontMetrics bold([] {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }());
        const int title_width =
            bold.horizontalAdvance(QString::fromLatin1(title) + QStringLiteral(" \u2014 Quillon"));
        EXPECT_GE(dialog.width(), title_width);
        EXPECT_GE(dialog.width(), window_fit::TitleBarWidth(dialog));
    }
    // A fixed-size dialog too.
    QDialog fixed;
    fixed.setWindowTitle(QStringLiteral("Query Options"));
    // This sets the minimum and the maximum to 80x60 alike, so the dialog can grow past 80 only if
    // its maximum is raised too.
    fixed.setFixedSize(80, 60);
    fixed.show();
    EXPECT_GE(fixed.width(), window_fit::TitleBarWidth(fixed));
    qApp->removeEventFilter(&fitter);
}

// The file dialog opens at a readable size, its detail columns each showing whole texts.
TEST(WindowFit, FileDialogsShowTheirColumnsWhole) {
    window_fit::DialogFitter fitter;
    qApp->installEventFilter(&fitter);
    QFileDialog dialog;
    // Without this the platform's own dialog may open, and the "treeView" child looked up below
    // would not exist.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const int chars = dialog.fontMetrics().averageCharWidth();
    // The smaller of two widths is asked for: with 7-pixel characters 700, but on a screen with
    // 800 usable pixels 640.
    EXPECT_GE(dialog.width(),
              std::min(chars * 100, dialog.screen()->availableGeometry().width() * 8 / 10));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->header();
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
    dialog.close();
    qApp->removeEventFilter(&fitter);
}

}  // namespace

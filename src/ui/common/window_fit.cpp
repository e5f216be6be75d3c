#include "ui/common/window_fit.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace window_fit {

namespace {

QRect ScreenArea(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void WidenTo(QWidget& window, int width) {
    width = std::min(width, ScreenArea(window).width());
    if (window.maximumWidth() < width) window.setMaximumWidth(width);
    if (window.minimumWidth() < width) window.setMinimumWidth(width);
    if (window.width() < width) window.resize(width, window.height());
}

}  // namespace

int TitleBarWidth(const QWidget& window) {
    // What Qt puts in the title bar: the title and the program's name after a dash.
    QString title = window.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.contains(program))
        title += (title.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + program;
    // Window managers draw titles bold in about the title font's size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and the minimise, maximise and close buttons, each about a line high and square.
    const int buttons = 5 * (metrics.height() + 6);
    return metrics.horizontalAdvance(title) + buttons;
}

void FitDialogToTitle(QWidget& dialog) {
    WidenTo(dialog, TitleBarWidth(dialog));
}

void FitFileDialog(QFileDialog& dialog) {
    const QFontMetrics metrics(dialog.font());
    const QRect area = ScreenArea(dialog);
    const QSize readable(std::min(metrics.averageCharWidth() * 110, area.width() * 9 / 10),
                         std::min(metrics.lineSpacing() * 32, area.height() * 9 / 10));
    dialog.resize(dialog.size().expandedTo(readable));
    // The name takes the room the size, type and date leave; those keep their whole texts.
    for (auto* view : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        if (header->count() < 2) continue;
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

bool DialogFitter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->windowType() == Qt::Dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(widget)) FitFileDialog(*files);
            FitDialogToTitle(*widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace window_fit

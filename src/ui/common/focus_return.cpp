#include "ui/common/focus_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

bool Watched(const QWidget& w) {
    return w.isWindow() && (qobject_cast<const QDialog*>(&w) || w.windowType() == Qt::Tool);
}

}  // namespace

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide) return QObject::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !Watched(*w)) return false;
    if (type == QEvent::Show) {
        // Each show replaces what an earlier window at the same address left.
        QWidget* active = QApplication::activeWindow();
        before_.insert(w, active != w ? active : nullptr);
        return false;
    }
    QPointer<QWidget> back = before_.take(w);
    if (!back && w->parentWidget()) back = w->parentWidget()->window();
    if (!back) return false;
    // Once the hide is through. Qt may already count `back` as active while the display gave
    // the keyboard to nobody, so it is asked again; but never past a modal dialog that is
    // still open, nor away from another window the user went to.
    QPointer<QWidget> gone = w;
    QTimer::singleShot(0, back, [back, gone] {
        if (!back || !back->isVisible() || (gone && gone->isVisible())) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != back) return;
        QWidget* active = QApplication::activeWindow();
        if (active && active != back && active != gone) return;
        back->activateWindow();
    });
    return false;
}

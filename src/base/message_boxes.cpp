/*
 * Passes each message, question and cursor change to the MessageBoxes object currently installed,
 * or to a stderr writer when there is none. The object sits behind an atomic pointer, so threads
 * may show messages while another thread swaps it; the pointer does not own its target, which must
 * outlive calls already under way.
 */
#include "base/message_boxes.h"

#include <QRegularExpression>
#include <atomic>
#include <cstdio>

namespace {

// One line per message on stderr: what quillon-cli and any program without boxes shows.
class StderrBoxes final : public MessageBoxes {
public:
    void ShowError(const QString& text) override { Write(text); }
    void ShowInfo(const QString& text) override { Write(text); }
    bool Confirm(const QString& text) override {
        Write(text);
        return false;
    }

private:
    static void Write(const QString& text) {
        static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
        // Works on a copy because replace edits the string in place.
        QByteArray line = QString(text).replace(breaks, QStringLiteral(" ")).trimmed().toUtf8();
        line += '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
};

StderrBoxes& DefaultBoxes() {
    static StderrBoxes boxes;
    return boxes;
}

std::atomic<MessageBoxes*>& Boxes() {
    static std::atomic<MessageBoxes*> boxes{&DefaultBoxes()};
    return boxes;
}

}  // namespace

MessageBoxes* SetMessageBoxes(MessageBoxes* boxes) {
    // The exchange is a single step, so the caller gets exactly the object it displaced.
    return Boxes().exchange(boxes != nullptr ? boxes : &DefaultBoxes());
}

void ShowError(const QString& text) {
    Boxes().load()->ShowError(text);
}
void ShowInfo(const QString& text) {
    Boxes().load()->ShowInfo(text);
}
bool Confirm(const QString& text) {
    return Boxes().load()->Confirm(text);
}
void SetBusyCursor(bool on) {
    Boxes().load()->SetBusyCursor(on);
    ProcessPendingMessages();
}
void ProcessPendingMessages() {
    Boxes().load()->ProcessPendingMessages();
}

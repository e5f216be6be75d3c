#include "workspace/result_handover.h"

void ResultHandOver::OnResultLine(std::string_view text, bool onlyWhenEmpty) {
    if (onlyWhenEmpty) {
        // Lines waiting in the block mean the pane is not empty.
        if (lines_ > 0) return;
        sink_.AppendNotice(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        return;
    }
    if (lines_ == 0) first_ = std::chrono::steady_clock::now();
    block_.append(text);
    block_.push_back('\n');
    ++lines_;
    if (lines_ >= kMaxLines || std::chrono::steady_clock::now() - first_ >= kMaxDelay) Flush();
}

void ResultHandOver::OnResultSetEnd(long rows) {
    rows_ += rows;
    Flush();
}

void ResultHandOver::OnRunState(RunState state) {
    Flush();
    sink_.RunStateChanged(state);
}

void ResultHandOver::OnServerMessage(int severity, int number, const ServerMessage& message) {
    Flush();
    sink_.ServerMessage(severity, number, message);
}

void ResultHandOver::Flush() {
    if (lines_ == 0) return;
    // The last line's break is the pane's business: it adds the block as new lines.
    QString text = QString::fromUtf8(block_.data(), static_cast<qsizetype>(block_.size()) - 1);
    block_.clear();
    lines_ = 0;
    sink_.AppendBlock(text);
}

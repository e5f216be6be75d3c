/*
 * Writes result lines and server messages to one stream as they arrive and remembers failures for
 * the caller's exit status.
 */
#include "cli/cli_output.h"

#include "workspace/message_pane.h"

void CliOutput::Write(std::string_view text) {
    written_ = true;
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size() ||
        std::fputc('\n', stream_) == EOF)
        writeFailed_ = true;
}

void CliOutput::OnResultLine(std::string_view text, bool onlyWhenEmpty) {
    // The no-data notice is dropped once a line or message has gone out, even an empty line.
    if (onlyWhenEmpty && written_) return;
    Write(text);
}

void CliOutput::OnServerMessage(int severity, int number, const ServerMessage& message) {
    if (message.severity >= 11) sawError_ = true;
    if (auto text = PaneTextForMessage(severity, number, message)) {
        QByteArray bytes = text->toUtf8();
        Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

bool CliOutput::Flush() {
    // A short write earlier still counts, even when this flush works.
    return std::fflush(stream_) == 0 && !writeFailed_;
}

/*
 * Turns a server message into pane text; the severity argument selects the error path, where
 * message.severity of 11 or more selects the message's own text over FormatDbError.
 */
#include "workspace/message_pane.h"

std::optional<QString> PaneTextForMessage(int severity, int number, const ServerMessage& message) {
    if (severity != 0) {
        if (message.severity >= 11) {
            ResetServerMessage();
            return ServerMessageText(message);
        }
        ResetServerMessage();
        return FormatDbError(true);
    }
    if (number == 5701) return std::nullopt;
    return QString::fromUtf8(message.text);
}

#pragma once

#include <QString>
#include <optional>

#include "dblib/server_messages.h"

// What a result pane adds for a server message of its connection: for severity not 0 the
// error text (an empty line when there is none), for 3615 and other informational messages
// their text, for 5701 (database changed) nothing. Uses the message as delivered, so that
// another connection's newer message cannot take its place.
std::optional<QString> PaneTextForMessage(int severity, int number, const ServerMessage& message);

#include "dblib/conversion_errors.h"

#include "dblib/server_messages.h"

std::string ConversionErrors::TakeReason() {
    QString why = FormatDbError(true);
    if (shown_ || why.isEmpty()) return {};
    shown_ = true;
    return why.toStdString();
}

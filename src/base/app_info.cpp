/*
 * Turns the QUILLON_VERSION macro, a string literal, into a QString.
 */
#include "base/app_info.h"

namespace app_info {
QString versionText() { return QStringLiteral(QUILLON_VERSION); }
}  // namespace app_info

#pragma once

#include <QString>

// Names under which the program identifies itself (settings store, login, About).
namespace app_info {
inline constexpr const char* kOrganization = "Brantle";
inline constexpr const char* kApplication = "Quillon";
QString versionText();
}  // namespace app_info

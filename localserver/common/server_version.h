#pragma once

#include <cstdint>

// The one version the server gives itself, in the login reply, PRELOGIN, @@version and
// sp_server_info alike: SQL Server 6.50, whose dialect, catalog and text/image rules the
// engine follows. The TDS version is separate: it is the one the client asked for.
namespace qsrv::server_version {
inline constexpr uint8_t kMajor = 6;
inline constexpr uint8_t kMinor = 50;
inline constexpr uint16_t kBuild = 201;
inline constexpr const char* kText = "6.50.201";
inline constexpr const char* kShort = "6.50";
}  // namespace qsrv::server_version

#pragma once

#include <string>
#include <string_view>

namespace qsrv {

// The batch text with every password argument of sp_addlogin (the second) and
// sp_password (old and new) replaced by '****', also inside EXEC('...') strings.
std::string redactPasswords(std::string_view sql);

}  // namespace qsrv

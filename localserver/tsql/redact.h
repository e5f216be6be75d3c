#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qsrv {

// The batch text with every password argument of sp_addlogin (the second) and
// sp_password (old and new) replaced by '****', also inside EXEC('...') strings.
// `received`: the passwords those procedures were given when the batch ran; wherever
// the batch spells one (in any case, in any string, or split into string pieces) it is
// masked too.
std::string redactPasswords(std::string_view sql, const std::vector<std::string>& received = {});
// Whether the batch can hand a password to a procedure in a way only running it shows
// (EXEC, a procedure call, a trigger fired by INSERT, UPDATE or DELETE): its log entry
// then waits for the run.
bool passwordsShowOnlyWhenRun(std::string_view sql);

}  // namespace qsrv

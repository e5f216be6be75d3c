#pragma once

#include <string>
#include <string_view>

// uniqueidentifier values: 16 bytes in SQL Server's order (the first three groups of the
// text little-endian, the last two as written), which is also what binary(16) holds.
namespace qsrv::types {

inline constexpr std::size_t kGuidBytes = 16;
inline constexpr std::size_t kGuidTextLength = 36;

// "6F9619FF-8B86-D011-B42D-00C04FC964FF": upper case, as CONVERT gives it.
std::string formatGuid(std::string_view bytes);
// The 36-character form, or it in braces; characters past it are ignored, as SQL Server
// ignores them. False for anything else.
bool parseGuid(std::string_view text, std::string& bytes);
// A random (version 4) GUID from the kernel's random source.
std::string newGuid();

// The bytes reordered so that comparing them byte by byte orders GUIDs as SQL Server does:
// the last group first, the first group last. The storage form of a uniqueidentifier.
std::string guidSortKey(std::string_view bytes);
std::string guidFromSortKey(std::string_view key);

}  // namespace qsrv::types

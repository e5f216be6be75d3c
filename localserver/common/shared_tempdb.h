#pragma once

#include <cstdint>
#include <string>

// tempdb's tables not named #... belong to every session. Each session attaches them as
// this schema beside its own temporary one; their object ids start at kSharedTempdbFirstId,
// above those of any session's own temporary objects, so tempdb's catalog can show both.
namespace qsrv {

inline const std::string kSharedTempdbSchema = "tempdb_shared";
inline constexpr int64_t kSharedTempdbFirstId = 1000000000;

// The schema that holds object `id` of a database read through `schema`.
inline const std::string& schemaHolding(const std::string& schema, int64_t id) {
    return schema == "temp" && id >= kSharedTempdbFirstId ? kSharedTempdbSchema : schema;
}

}  // namespace qsrv

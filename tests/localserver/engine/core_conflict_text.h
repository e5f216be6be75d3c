#pragma once

#include <string>

// Error 547's text for a row of master's `table` that breaks constraint `name`; `kind` is
// e.g. "COLUMN CHECK" or "FOREIGN KEY", `column` only for a column's own constraint.
inline std::string constraintConflict(const std::string& statement, const std::string& kind,
                                      const std::string& name, const std::string& table,
                                      const std::string& column = {}) {
    return statement + " statement conflicted with " + kind + " constraint '" + name +
           "'. The conflict occurred in database 'master', table '" + table + "'" +
           (column.empty() ? "" : ", column '" + column + "'") + ".";
}

#include "system_types.h"

#include <array>
#include <cctype>

#include "sqlite_util.h"

namespace qsrv::system {

namespace {
// name, usertype, type, length, variable, allownulls, prec, scale
constexpr std::array kTypes{
    SystemType{"binary", 3, 45, 255, false, false, 255, 0},
    SystemType{"bit", 16, 50, 1, false, false, 1, 0},
    SystemType{"char", 1, 47, 255, false, false, 255, 0},
    SystemType{"datetime", 12, 61, 8, false, false, 23, 3},
    SystemType{"datetimn", 15, 111, 8, false, true, 23, 3},
    SystemType{"decimal", 24, 55, 17, false, false, 38, 0},
    SystemType{"decimaln", 26, 106, 17, false, true, 38, 0},
    SystemType{"float", 8, 62, 8, false, false, 15, 0},
    SystemType{"floatn", 14, 109, 8, false, true, 15, 0},
    SystemType{"image", 20, 34, 16, false, true, 0, 0},
    SystemType{"int", 7, 56, 4, false, false, 10, 0},
    SystemType{"intn", 13, 38, 4, false, true, 10, 0},
    SystemType{"money", 11, 60, 8, false, false, 19, 4},
    SystemType{"nchar", 27, 239, 255, false, false, 255, 0},
    SystemType{"ntext", 29, 99, 16, false, true, 0, 0},
    SystemType{"nvarchar", 28, 231, 255, true, false, 255, 0},
    SystemType{"moneyn", 17, 110, 8, false, true, 19, 4},
    SystemType{"numeric", 10, 63, 17, false, false, 38, 0},
    SystemType{"numericn", 25, 108, 17, false, true, 38, 0},
    SystemType{"real", 23, 59, 4, false, false, 7, 0},
    SystemType{"smalldatetime", 22, 58, 4, false, false, 16, 0},
    SystemType{"smallint", 6, 52, 2, false, false, 5, 0},
    SystemType{"smallmoney", 21, 122, 4, false, false, 10, 4},
    SystemType{"sysname", 18, 39, 30, true, false, 30, 0},
    SystemType{"text", 19, 35, 16, false, true, 0, 0},
    SystemType{"timestamp", 80, 37, 8, true, false, 8, 0},
    SystemType{"tinyint", 5, 48, 1, false, false, 3, 0},
    SystemType{"varbinary", 4, 37, 255, true, false, 255, 0},
    SystemType{"varchar", 2, 39, 255, true, false, 255, 0},
    SystemType{"date", 40, 40, 3, false, false, 10, 0},
    SystemType{"time", 41, 41, 5, false, false, 16, 7},
    SystemType{"datetime2", 42, 42, 8, false, false, 27, 7},
    SystemType{"datetimeoffset", 43, 43, 10, false, false, 34, 7},
    SystemType{"uniqueidentifier", 36, 36, 16, false, false, 0, 0},
    SystemType{"xml", 44, 241, -1, false, true, 0, 0},
    SystemType{"sql_variant", 98, 98, 8016, false, true, 0, 0},
};

// Reads a whole number with optional blanks around it. ok is only ever cleared here, so one flag
// can cover several calls. Missing digits, other characters or a value above 100000 clear it, and
// the returned number must then be ignored.
int parseInt(std::string_view s, bool& ok) {
    int v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i] - '0');
        if (v > 100000) ok = false;
        ++i;
    }
    if (i == start) ok = false;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size()) ok = false;
    return v;
}
}  // namespace

std::span<const SystemType> systemTypes() {
    return kTypes;
}

const SystemType* findSystemType(std::string_view name) {
    for (const auto& t : kTypes)
        if (equalsNoCase(t.name, name)) return &t;
    return nullptr;
}

// The usertype is unique in the table, unlike the storage type: varchar and sysname share 39,
// varbinary and timestamp share 37.
const SystemType* systemTypeByUsertype(int usertype) {
    for (const auto& t : kTypes)
        if (t.usertype == usertype) return &t;
    return nullptr;
}

std::optional<StoredType> parseColumnType(std::string_view text, bool nullable) {
    auto open = text.find('(');
    std::string name = trimRight(text.substr(0, open));
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    const SystemType* t = findSystemType(name);
    // The nullable variants are storage types, not names a column is declared with.
    if (!t || t->allowNulls != (t->type == 34 || t->type == 35 || t->type == 98))
        return std::nullopt;
    StoredType stored{t, t->type, t->length, t->prec, t->scale};
    std::vector<int> args;
    if (open != std::string_view::npos) {
        auto close = text.find(')', open);
        if (close == std::string_view::npos || trimRight(text.substr(close + 1)) != "")
            return std::nullopt;
        std::string_view inner = text.substr(open + 1, close - open - 1);
        bool ok = true;
        size_t comma = inner.find(',');
        args.push_back(parseInt(inner.substr(0, comma), ok));
        if (comma != std::string_view::npos) args.push_back(parseInt(inner.substr(comma + 1), ok));
        if (!ok) return std::nullopt;
    }
    switch (t->type) {
        case 47:  // char, varchar, binary, varbinary take a length
        case 39:
        case 45:
        case 37:
            if (t->usertype == 18 || t->usertype == 80) {
                if (!args.empty()) return std::nullopt;
                break;
            }
            if (args.size() > 1) return std::nullopt;
            stored.length = args.empty() ? 1 : args[0];
            if (stored.length < 1 || stored.length > 255) return std::nullopt;
            stored.prec = static_cast<uint8_t>(stored.length);
            break;
        case 55:
        case 63: {
            int p = args.empty() ? 18 : args[0];
            int s = args.size() > 1 ? args[1] : 0;
            if (p < 1 || p > 38 || s < 0 || s > p) return std::nullopt;
            stored.prec = static_cast<uint8_t>(p);
            stored.scale = static_cast<uint8_t>(s);
            // Bytes needed for p digits, plus the sign byte.
            stored.length = p <= 2    ? 2
                            : p <= 4  ? 3
                            : p <= 7  ? 4
                            : p <= 9  ? 5
                            : p <= 12 ? 6
                            : p <= 14 ? 7
                            : p <= 16 ? 8
                            : p <= 19 ? 9
                            : p <= 21 ? 10
                            : p <= 24 ? 11
                            : p <= 26 ? 12
                            : p <= 28 ? 13
                            : p <= 31 ? 14
                            : p <= 33 ? 15
                            : p <= 36 ? 16
                                      : 17;
            stored.type = t->type == 55 ? 106 : 108;
            return stored;
        }
        case 62:  // float(n): n <= 7 is real
            if (args.size() > 1) return std::nullopt;
            if (!args.empty()) {
                if (args[0] < 1 || args[0] > 15) return std::nullopt;
                if (args[0] <= 7) {
                    const SystemType* r = findSystemType("real");
                    stored = StoredType{r, r->type, r->length, r->prec, r->scale};
                }
            }
            break;
        default:
            if (!args.empty()) return std::nullopt;
    }
    if (nullable) {
        switch (stored.type) {
            case 48:
            case 52:
            case 56:
                stored.type = 38;
                break;
            case 59:
            case 62:
                stored.type = 109;
                break;
            case 60:
            case 122:
                stored.type = 110;
                break;
            case 61:
            case 58:
                stored.type = 111;
                break;
            case 47:
                stored.type = 39;  // a NULL char column is stored as varchar, as 6.5 does
                break;
            case 45:
                stored.type = 37;
                break;
            default:
                break;
        }
    }
    return stored;
}

std::string_view storageClass(uint8_t type) {
    switch (type) {
        case 48:
        case 52:
        case 56:
        case 38:
        case 50:
        case 61:
        case 58:
        case 111:
            return "INTEGER";
        case 40:
        case 41:
        case 42:
            return "INTEGER";
        case 59:
        case 62:
        case 109:
            return "REAL";
        case 60:
        case 122:
        case 110:
        case 55:
        case 63:
        case 106:
        case 108:
            return "NUMERIC";
        case 45:
        case 37:
        case 34:
        case 36:
        case 98:
            return "BLOB";
        default:
            return "TEXT";
    }
}

}  // namespace qsrv::system

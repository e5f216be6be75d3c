/*
 * Writes constants as SQLite literals in the form in which the engine stores values of that type.
 * The type comes from literalType and is set first, because the numeric case takes its scale and
 * storage form from it.
 */
#include "translator.h"

#include <cstdio>

#include "decimal_math.h"
#include "translate_support.h"
#include "utf8_text.h"

namespace qsrv {

using namespace tsql;
using namespace translate;

bool Translator::literal(const LiteralExpr& l, TypedSql& out) {
    // coalesce reads this flag: one argument that cannot be NULL makes its whole result not
    // nullable. Only the NULL literal sets it back.
    out.nullable = false;
    out.type = types::literalType(l);
    switch (l.literalKind) {
        case LiteralKind::Null:
            out.sql = "NULL";
            out.nullLiteral = true;
            out.nullable = true;
            return true;
        case LiteralKind::Integer:
            out.sql = std::to_string(std::get<int64_t>(l.value));
            return true;
        case LiteralKind::Float: {
            char buf[64];
            // Seventeen significant digits are enough to read back exactly the same double.
            std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(l.value));
            out.sql = buf;
            // A whole number such as 5.0 prints as 5, which SQLite would take for an integer, with
            // integer division to follow. 1e+20 already reads as a real.
            if (out.sql.find_first_of(".en") == std::string::npos) out.sql += ".0";
            return true;
        }
        case LiteralKind::Numeric:
        case LiteralKind::Money: {
            // Written in the storage form: the unscaled integer, or its 16 bytes.
            const Decimal d =
                types::rescale(std::get<Decimal>(l.value),
                               l.literalKind == LiteralKind::Money ? uint8_t{4} : out.type.scale);
            // 1.50 at scale 2 is written as 150; as money, which has scale 4, it is 15000.
            if (types::storesWideExact(out.type))
                out.sql = "X'" + hex(types::wideExactBytes(d.unscaled)) + "'";
            else
                out.sql = types::int128ToString(d.unscaled);
            return true;
        }
        case LiteralKind::String:
            // A plain string holds the code page's characters only, as in SQL Server.
            out.sql = quoteText(l.unicode ? std::get<std::string>(l.value)
                                          : types::foldToCodePage(std::get<std::string>(l.value)));
            return true;
        case LiteralKind::Binary:
            out.sql = "X'" + hex(std::get<Bytes>(l.value).data) + "'";
            return true;
    }
    return true;
}

}  // namespace qsrv

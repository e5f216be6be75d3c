/*
 * Turns a parsed T-SQL tree into prefix text, where a construct opens a parenthesis, names itself
 * and lists its parts. dumpStatement and dumpExpr are recursive switches on a node's kind; they
 * meet in dumpSelect, which renders a query together with its sources, conditions and nested
 * queries. The helpers return strings by value and share no state beyond constant word tables, so
 * calls may come in any order. Optional parts bring their own leading space and vanish when
 * absent, so callers append them without testing. The word tables are indexed by enum value and
 * must stay in the same order as the enums they serve.
 */
#include "ast_dump.h"

namespace qsrv::tsql {

namespace {

// Writes an unscaled integer and its scale as plain decimal text. Unscaled -5 with scale 2 becomes
// "5", is padded to "005", gets its point as "0.05" and returns as "-0.05".
std::string decimalText(const Decimal& d) {
    auto v = d.unscaled;
    const bool negative = v < 0;
    if (negative) v = -v;
    std::string digits;
    // Takes digits from the low end and puts each in front. The test comes after the body so that
    // zero still yields one digit, "0".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    while (digits.size() <= d.scale) digits.insert(digits.begin(), '0');
    // The point goes in counted from the right. Scale 0 skips this, so 42 prints as "42" and not
    // "42.".
    if (d.scale) digits.insert(digits.end() - d.scale, '.');
    return negative ? "-" + digits : digits;
}

// Declared early because dumpSource and dumpWith need it for nested queries, while its own
// definition needs dumpBlock, which in turn reaches dumpSource.
std::string dumpSelect(const SelectStmt& s);

// For an expression that may be absent: null gives an empty string, otherwise the text comes with
// a space in front, ready to append to an open parenthesis group.
std::string opt(const ExprPtr& e) {
    return e ? " " + dumpExpr(*e) : std::string();
}

// Puts a space before each item, the first included, so the result can follow a keyword directly:
// "(by" plus " a b". Callers that open a parenthesis right before the items cut that space with
// substr(1), which throws on an empty string, so they need at least one item.
std::string list(const std::vector<ExprPtr>& items) {
    std::string out;
    for (const auto& e : items) out += " " + dumpExpr(*e);
    return out;
}

// Unlike list, this puts spaces only between the names, so callers add their own separator in
// front.
std::string names(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& n : v) out += (out.empty() ? "" : " ") + n;
    return out;
}

// Renders one entry of a FROM clause. Joins recurse into both sides, so a chain of joins comes out
// nested in the shape of the tree: "(join (left-join a b ...) c ...)".
std::string dumpSource(const TableSource& t) {
    switch (t.kind) {
        case TableSourceKind::Named: {
            const auto& n = t.as<NamedTable>();
            std::string out = dumpName(n.name);
            if (!n.alias.empty()) out += " " + n.alias;
            for (const auto& h : n.hints) out += " [" + h + "]";
            // A bare table stays a plain name; an alias or a hint adds parentheses to keep the
            // parts together. Table t with alias x and hint nolock prints as "(t x [nolock])".
            return n.alias.empty() && n.hints.empty() ? out : "(" + out + ")";
        }
        case TableSourceKind::Derived: {
            const auto& d = t.as<DerivedTable>();
            return "(derived " + dumpSelect(*d.query) + " " + d.alias + ")";
        }
        case TableSourceKind::Join: {
            const auto& j = t.as<JoinedTable>();
            // Indexed by the join type's numeric value; a new join type needs its word at the
            // matching position here.
            static const char* kJoin[] = {"join", "left-join", "right-join", "full-join",
                                          "cross-join"};
            // The condition goes through opt, so a join without one, such as a cross join, ends
            // right after its right side: "(cross-join a b)".
            return std::string("(") + kJoin[static_cast<int>(j.joinType)] + " " +
                   dumpSource(*j.left) + " " + dumpSource(*j.right) + opt(j.on) + ")";
        }
    }
    return "?";
}

// " (from ...)" and " (where ...)", each only when the statement has it.
std::string fromWhere(const std::vector<TableSourcePtr>& from, const ExprPtr& where) {
    // Shared by select, update and delete, so the two clauses read the same in all three.
    std::string out;
    if (!from.empty()) {
        out += " (from";
        for (const auto& t : from) out += " " + dumpSource(*t);
        out += ")";
    }
    if (where) out += " (where " + dumpExpr(*where) + ")";
    return out;
}

// Renders one select without the enclosing parentheses, which dumpSelect adds. That lets
// dumpSelect put a WITH list in front and the union, order and compute parts behind, inside the
// same pair.
std::string dumpBlock(const QueryBlock& q) {
    std::string out = "select";
    if (q.distinct) out += " distinct";
    if (q.top) out += " (top " + dumpExpr(*q.top) + ")";
    // The items group is written even if the list is empty, unlike the clauses below, which appear
    // only when present.
    out += " (items";
    for (const auto& i : q.items) {
        switch (i.kind) {
            case SelectItemKind::Star:
                out += " *";
                break;
            case SelectItemKind::TableStar:
                out += " " + dumpName(i.qualifier) + ".*";
                break;
            case SelectItemKind::Assign:
                // An assignment in the select list, as in select @x = 1, prints as "(set @x 1)",
                // the same form the SET statement gets.
                out += " (set " + i.variable + " " + dumpExpr(*i.expr) + ")";
                break;
            case SelectItemKind::Expr:
                // The flag decides and not the alias text, so an item flagged with an empty alias
                // still prints in the "as" form.
                if (i.hasAlias)
                    out += " (as " + dumpExpr(*i.expr) + " " + i.alias + ")";
                else
                    out += " " + dumpExpr(*i.expr);
                break;
        }
    }
    out += ")";
    if (q.into) out += " (into " + dumpName(*q.into) + ")";
    out += fromWhere(q.from, q.where);
    // An empty group list drops the whole clause, and with it the "all" mark.
    if (!q.groupBy.empty())
        out += std::string(" (group") + (q.groupByAll ? " all" : "") + list(q.groupBy) + ")";
    if (q.having) out += " (having " + dumpExpr(*q.having) + ")";
    return out;
}

// Gives the WITH list together with a trailing space, since it stands before the statement's
// keyword: "(" plus "(with (c (n) (select ...))) " plus "update ...". Without any common table
// expression it gives nothing, not even the space.
std::string dumpWith(const std::vector<CommonTableExpr>& ctes) {
    if (ctes.empty()) return "";
    std::string out = "(with";
    for (const auto& c : ctes) {
        out += " (" + c.name;
        if (!c.columns.empty()) out += " (" + names(c.columns) + ")";
        out += " " + dumpSelect(*c.query) + ")";
    }
    return out + ") ";
}

std::string dumpMaxRecursion(const std::optional<int>& n) {
    return n ? " (maxrecursion " + std::to_string(*n) + ")" : "";
}

// Assembles a complete query in a fixed order: WITH list, first block, unions, order, offset,
// fetch, computes, browse and the recursion limit. The clauses after the unions belong to the
// whole statement and not to the last block.
std::string dumpSelect(const SelectStmt& s) {
    std::string out = "(" + dumpWith(s.ctes) + dumpBlock(s.query);
    // Each further block is a sibling after the first one and not nested in it: "(select (items a)
    // (union-all (select (items b))))". The parentheses around the block are added here because
    // dumpBlock has none.
    for (const auto& u : s.unions)
        out += std::string(u.all ? " (union-all " : " (union ") + "(" + dumpBlock(u.query) + "))";
    if (!s.orderBy.empty()) {
        out += " (order";
        for (const auto& o : s.orderBy)
            out += " " + (o.descending ? "(desc " + dumpExpr(*o.expr) + ")" : dumpExpr(*o.expr));
        out += ")";
    }
    if (s.offset) out += " (offset " + dumpExpr(*s.offset) + ")";
    if (s.fetch) out += " (fetch " + dumpExpr(*s.fetch) + ")";
    for (const auto& c : s.computes) {
        out += " (compute";
        // Aggregates print in call form, "sum(a)", while the BY list gets a group of its own.
        for (const auto& a : c.aggregates) out += " " + a.function + "(" + dumpExpr(*a.arg) + ")";
        if (!c.by.empty()) out += " (by" + list(c.by) + ")";
        out += ")";
    }
    if (s.forBrowse) out += " browse";
    return out + dumpMaxRecursion(s.maxRecursion) + ")";
}

// Runs through dumpStatement, so procedures, triggers, blocks and try parts can hold any
// statement, nested ones included. An empty body adds nothing.
std::string body(const std::vector<StmtPtr>& stmts) {
    std::string out;
    for (const auto& s : stmts) out += " " + dumpStatement(*s);
    return out;
}

std::string dumpConstraint(const Constraint& c) {
    // Indexed by the constraint kind, so the words must keep the order of that enum.
    static const char* kKind[] = {"primary-key", "unique", "foreign-key", "check"};
    std::string out = std::string("(") + kKind[static_cast<int>(c.kind)];
    if (!c.name.empty()) out += " " + c.name;
    // The clustering is printed only for these two values; any other leaves no trace, which keeps
    // an unspecified choice apart from an explicit one.
    if (c.clustering == Clustering::Clustered) out += " clustered";
    if (c.clustering == Clustering::NonClustered) out += " nonclustered";
    if (!c.columns.empty()) out += " (" + names(c.columns) + ")";
    // Goes by the presence of the referenced table and not by the constraint kind. The referenced
    // columns may be missing, and then the group holds just the table name.
    if (!c.refTable.empty()) {
        out += " (references " + dumpName(c.refTable);
        if (!c.refColumns.empty()) out += " (" + names(c.refColumns) + ")";
        out += ")";
    }
    if (c.check) out += " " + dumpExpr(*c.check);
    return out + ")";
}

// Used for tables, added columns and table variables alike. A column might print as "(id int
// not-null (identity 1 1))".
std::string dumpColumnDef(const ColumnDef& c) {
    std::string out = "(" + c.name + " " + dumpType(c.type);
    // Three states: unset prints nothing, so a column that did not state its nullability differs
    // from one declared null or not null. The outer test must come first, as reading an unset
    // optional is undefined.
    if (c.nullable) out += *c.nullable ? " null" : " not-null";
    if (c.defaultValue) {
        out += " (default";
        if (!c.defaultName.empty()) out += " " + c.defaultName;
        out += " " + dumpExpr(*c.defaultValue) + ")";
    }
    if (c.identity)
        out += " (identity " + decimalText(c.identity->seed) + " " +
               decimalText(c.identity->increment) + ")";
    for (const auto& k : c.constraints) out += " " + dumpConstraint(k);
    return out + ")";
}

// Serves both the EXEC statement and INSERT ... EXEC. A call with a return variable, a group
// number and arguments prints as "(exec (return @r) p;2 (@a 1) (output @b))".
std::string dumpExec(const ExecStmt& e) {
    std::string out = e.implicit ? "(call" : "(exec";
    if (!e.returnVariable.empty()) out += " (return " + e.returnVariable + ")";
    // A procedure held in a variable takes precedence over the name: the variable is printed and
    // the name is left out.
    out += " " + (e.procedureVariable.empty() ? dumpName(e.procedure) : e.procedureVariable);
    // Zero stands for no group number, so ";0" is never printed.
    if (e.number) out += ";" + std::to_string(e.number);
    for (const auto& a : e.args) {
        // A DEFAULT argument is printed without touching its value, so that pointer is
        // dereferenced only for the other arguments.
        std::string v = a.isDefault ? "default" : dumpExpr(*a.value);
        // The name is wrapped first and the output mark second, so an argument with both reads
        // "(output (@a @b))".
        if (!a.name.empty()) v = "(" + a.name + " " + v + ")";
        if (a.output) v = "(output " + v + ")";
        out += " " + v;
    }
    if (e.withRecompile) out += " recompile";
    return out + ")";
}

}  // namespace

// The text O'Brien becomes 'O''Brien'. Only the quote is doubled; other characters, newlines
// included, pass through unchanged.
std::string quoteString(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Returns pointers to string literals, which live as long as the program, so callers must not free
// them. The switch has no default label, which allows a compiler to warn when a new operator is
// missing here.
const char* binaryOpText(BinaryOp op) {
    switch (op) {
        case BinaryOp::Mul:
            return "*";
        case BinaryOp::Div:
            return "/";
        case BinaryOp::Mod:
            return "%";
        case BinaryOp::Add:
            return "+";
        case BinaryOp::Sub:
            return "-";
        case BinaryOp::BitAnd:
            return "&";
        case BinaryOp::BitOr:
            return "|";
        case BinaryOp::BitXor:
            return "^";
        case BinaryOp::Eq:
            return "=";
        case BinaryOp::Ne:
            return "<>";
        case BinaryOp::Lt:
            return "<";
        case BinaryOp::Le:
            return "<=";
        case BinaryOp::Gt:
            return ">";
        case BinaryOp::Ge:
            return ">=";
        case BinaryOp::NotLt:
            return "!<";
        case BinaryOp::NotGt:
            return "!>";
        case BinaryOp::LeftOuterEq:
            return "*=";
        case BinaryOp::RightOuterEq:
            return "=*";
        case BinaryOp::And:
            return "and";
        case BinaryOp::Or:
            return "or";
    }
    return "?";
}

// Starts at the outermost part that is set and then prints all parts below it, even empty ones. A
// name with a database but no owner therefore gives "db..t", the T-SQL way to leave the owner out.
std::string dumpName(const ObjectName& n) {
    if (!n.server.empty()) return n.server + "." + n.database + "." + n.owner + "." + n.name;
    if (!n.database.empty()) return n.database + "." + n.owner + "." + n.name;
    if (!n.owner.empty()) return n.owner + "." + n.name;
    return n.name;
}

// Length and precision are independent optionals: "varchar(30)" comes from the first,
// "decimal(10,2)" from the second. A scale is printed only if there is a precision to follow.
std::string dumpType(const TypeName& t) {
    std::string out = t.name;
    if (t.length) out += "(" + std::to_string(*t.length) + ")";
    if (t.precision) {
        out += "(" + std::to_string(*t.precision);
        if (t.scale) out += "," + std::to_string(*t.scale);
        out += ")";
    }
    return out;
}

// Renders an expression with the operator first and parentheses around each operation, so grouping
// shows without precedence rules: a + b * 2 gives "(+ a (* b 2))". Recursion is as deep as the
// tree is nested.
std::string dumpExpr(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal: {
            const auto& l = e.as<LiteralExpr>();
            // The literal kind selects which alternative of the value is read; std::get throws
            // std::bad_variant_access if the two disagree.
            switch (l.literalKind) {
                case LiteralKind::Null:
                    return "null";
                case LiteralKind::Integer:
                    return std::to_string(std::get<int64_t>(l.value));
                case LiteralKind::Numeric:
                    // Precision and scale are part of the text because they belong to the
                    // literal's type: unscaled 150 with precision 3 and scale 2 prints as
                    // "num(3,2):1.50".
                    return "num(" + std::to_string(l.precision) + "," + std::to_string(l.scale) +
                           "):" + decimalText(std::get<Decimal>(l.value));
                case LiteralKind::Float:
                    // Prints the text stored in the node, so no conversion to and from a double
                    // can alter the digits.
                    return "float:" + l.text;
                case LiteralKind::Money:
                    return "money:" + decimalText(std::get<Decimal>(l.value));
                case LiteralKind::String:
                    return quoteString(std::get<std::string>(l.value));
                case LiteralKind::Binary: {
                    static const char* kHex = "0123456789abcdef";
                    std::string out = "0x";
                    // Taking the byte as unsigned keeps the shift result between 0 and 15, a valid
                    // index into the hex digits. Byte 171 gives 10 and 11, printed as "ab".
                    for (unsigned char c : std::get<Bytes>(l.value).data) {
                        out += kHex[c >> 4];
                        out += kHex[c & 15];
                    }
                    return out;
                }
            }
            // Ends the literal case, so a literal kind without a label above cannot run on into
            // the column case.
            return "?";
        }
        case ExprKind::Column: {
            const auto& c = e.as<ColumnExpr>();
            // Follows the scheme of dumpName: the outermost qualifier that is set decides how many
            // parts are printed, and empty ones between keep their dots.
            if (!c.database.empty())
                return c.database + "." + c.owner + "." + c.table + "." + c.column;
            if (!c.owner.empty()) return c.owner + "." + c.table + "." + c.column;
            if (!c.table.empty()) return c.table + "." + c.column;
            return c.column;
        }
        case ExprKind::Variable:
            return e.as<VariableExpr>().name;
        case ExprKind::GlobalVariable:
            return e.as<GlobalVariableExpr>().name;
        case ExprKind::Unary: {
            const auto& u = e.as<UnaryExpr>();
            // Indexed by the unary operator, in the order of its enum. A sign prints as an
            // operation, "(- a)", with a space before its operand.
            static const char* kOp[] = {"-", "+", "~", "not"};
            return std::string("(") + kOp[static_cast<int>(u.op)] + " " + dumpExpr(*u.operand) +
                   ")";
        }
        case ExprKind::Binary: {
            const auto& b = e.as<BinaryExpr>();
            return std::string("(") + binaryOpText(b.op) + " " + dumpExpr(*b.left) + " " +
                   dumpExpr(*b.right) + ")";
        }
        case ExprKind::IsNull: {
            const auto& n = e.as<IsNullExpr>();
            return std::string(n.negated ? "(is-not-null " : "(is-null ") + dumpExpr(*n.operand) +
                   ")";
        }
        case ExprKind::Like: {
            const auto& l = e.as<LikeExpr>();
            // An escape character appears as a third operand: "(like a 'x!%' '!')". Without one
            // the form has two operands.
            return std::string(l.negated ? "(not-like " : "(like ") + dumpExpr(*l.operand) + " " +
                   dumpExpr(*l.pattern) + opt(l.escape) + ")";
        }
        case ExprKind::Between: {
            const auto& b = e.as<BetweenExpr>();
            return std::string(b.negated ? "(not-between " : "(between ") + dumpExpr(*b.operand) +
                   " " + dumpExpr(*b.low) + " " + dumpExpr(*b.high) + ")";
        }
        case ExprKind::InList: {
            // The items get a parenthesis group of their own, as in "(in a (1 2 3))". The substr
            // drops list's leading space and relies on the list holding at least one item.
            const auto& i = e.as<InListExpr>();
            return std::string(i.negated ? "(not-in " : "(in ") + dumpExpr(*i.operand) + " (" +
                   list(i.items).substr(1) + "))";
        }
        case ExprKind::InSubquery: {
            // No extra group here: dumpSelect already supplies the parentheses around the query.
            const auto& i = e.as<InSubqueryExpr>();
            return std::string(i.negated ? "(not-in " : "(in ") + dumpExpr(*i.operand) + " " +
                   dumpSelect(*i.query) + ")";
        }
        case ExprKind::Exists:
            return "(exists " + dumpSelect(*e.as<ExistsExpr>().query) + ")";
        case ExprKind::Subquery:
            return "(subquery " + dumpSelect(*e.as<SubqueryExpr>().query) + ")";
        case ExprKind::Quantified: {
            const auto& q = e.as<QuantifiedExpr>();
            // Operator and quantifier are joined into one word, as in "(>all a (select ...))". A
            // quantifier other than All prints as "any".
            return std::string("(") + binaryOpText(q.op) +
                   (q.quantifier == Quantifier::All ? "all " : "any ") + dumpExpr(*q.left) + " " +
                   dumpSelect(*q.query) + ")";
        }
        case ExprKind::Case: {
            const auto& c = e.as<CaseExpr>();
            // The operand is present only in the simple form: "(case a (when 1 'x'))". A searched
            // case goes straight to its conditions: "(case (when (= a 1) 'x'))".
            std::string out = "(case" + opt(c.operand);
            for (const auto& w : c.whens)
                out += " (when " + dumpExpr(*w.when) + " " + dumpExpr(*w.then) + ")";
            if (c.elseResult) out += " (else " + dumpExpr(*c.elseResult) + ")";
            return out + ")";
        }
        case ExprKind::Function: {
            const auto& f = e.as<FunctionExpr>();
            // Functions keep the usual call notation with commas instead of the prefix form:
            // "count(*)", "count(distinct a)".
            std::string out = f.name + "(";
            if (f.star) out += "*";
            if (f.distinct) out += "distinct ";
            // A type argument comes before the others, as in "convert(varchar(10), a)". The comma
            // is added only if more arguments follow.
            if (f.typeArg) out += dumpType(*f.typeArg) + (f.args.empty() ? "" : ", ");
            for (std::size_t i = 0; i < f.args.size(); ++i)
                out += (i ? ", " : "") + dumpExpr(*f.args[i]);
            return out + ")";
        }
        case ExprKind::Default:
            return "default";
        case ExprKind::Collate: {
            const auto& c = e.as<CollateExpr>();
            return "(collate " + dumpExpr(*c.operand) + " " + c.collation + ")";
        }
    }
    return "?";
}

// Renders any statement, calling itself for nested ones through body and the IF and WHILE cases. A
// statement kind without a label falls out of the switch to "?".
std::string dumpStatement(const Statement& s) {
    switch (s.kind) {
        case StmtKind::Select:
            return dumpSelect(s.as<SelectStmt>());
        case StmtKind::Insert: {
            const auto& i = s.as<InsertStmt>();
            std::string out = "(insert " + dumpName(i.table);
            if (!i.columns.empty()) out += " (" + names(i.columns) + ")";
            // The source kind says which of rows, select and exec is filled, and only that member
            // is read; the pointer of another kind may be null.
            switch (i.source) {
                case InsertSource::Values:
                    out += " (values";
                    // Each row is its own group, so two rows print as "(values (1 2) (3 4))". As
                    // with IN lists, a row must not be empty because of the substr.
                    for (const auto& r : i.rows) out += " (" + list(r).substr(1) + ")";
                    out += ")";
                    break;
                case InsertSource::Select:
                    out += " " + dumpSelect(*i.select);
                    break;
                case InsertSource::Exec:
                    out += " " + dumpExec(*i.exec);
                    break;
                case InsertSource::DefaultValues:
                    out += " default-values";
                    break;
            }
            return out + ")";
        }
        case StmtKind::InsertBulk: {
            const auto& b = s.as<InsertBulkStmt>();
            std::string out = "(insert-bulk " + dumpName(b.table);
            for (const auto& c : b.columns) {
                out += " (" + c.name + " " + dumpType(c.type);
                // The same three states as in dumpColumnDef: unset, null and not null.
                if (c.nullable) out += *c.nullable ? " null" : " not-null";
                out += ")";
            }
            if (!b.options.empty()) out += " (with " + names(b.options) + ")";
            return out + ")";
        }
        case StmtKind::Update: {
            const auto& u = s.as<UpdateStmt>();
            // The WITH list sits inside the statement's parentheses, before the keyword, just as
            // in a select.
            std::string out = "(" + dumpWith(u.ctes) + "update " + dumpName(u.table) + " (set";
            for (const auto& c : u.sets) {
                out += " (";
                // An assignment may have a variable, a column or both. The form set @v = c = 1
                // sets both and prints as "(@v c 1)", with the targets before the value.
                if (!c.variable.empty()) out += c.variable + " ";
                if (!c.column.empty())
                    out += (c.table.empty() ? "" : c.table + ".") + c.column + " ";
                out += dumpExpr(*c.value) + ")";
            }
            out += ")";
            out += fromWhere(u.from, u.where);
            return out + dumpMaxRecursion(u.maxRecursion) + ")";
        }
        case StmtKind::Delete: {
            const auto& d = s.as<DeleteStmt>();
            std::string out = "(" + dumpWith(d.ctes) + "delete " + dumpName(d.table);
            out += fromWhere(d.from, d.where);
            return out + dumpMaxRecursion(d.maxRecursion) + ")";
        }
        case StmtKind::Truncate:
            return "(truncate " + dumpName(s.as<TruncateStmt>().table) + ")";
        case StmtKind::CreateDatabase:
            return "(create-database " + s.as<CreateDatabaseStmt>().name + ")";
        case StmtKind::CreateTable: {
            const auto& c = s.as<CreateTableStmt>();
            std::string out = "(create-table " + dumpName(c.name);
            for (const auto& col : c.columns) out += " " + dumpColumnDef(col);
            for (const auto& k : c.constraints) out += " " + dumpConstraint(k);
            return out + ")";
        }
        case StmtKind::AlterTable: {
            const auto& a = s.as<AlterTableStmt>();
            // The mark comes right after the table name and applies to the statement, whichever
            // action follows.
            std::string out = "(alter-table " + dumpName(a.table) + (a.noCheck ? " nocheck" : "");
            switch (a.action) {
                case AlterAction::Add:
                    out += " (add";
                    for (const auto& col : a.addColumns) out += " " + dumpColumnDef(col);
                    for (const auto& k : a.addConstraints) out += " " + dumpConstraint(k);
                    out += ")";
                    break;
                // Both drop actions take their names from the same member, so the word printed
                // here is what tells them apart.
                case AlterAction::DropConstraint:
                    out += " (drop-constraint " + names(a.dropNames) + ")";
                    break;
                case AlterAction::DropColumn:
                    out += " (drop-column " + names(a.dropNames) + ")";
                    break;
            }
            return out + ")";
        }
        case StmtKind::CreateIndex: {
            const auto& i = s.as<CreateIndexStmt>();
            std::string out = "(create-index";
            if (i.unique) out += " unique";
            if (i.clustering == Clustering::Clustered) out += " clustered";
            if (i.clustering == Clustering::NonClustered) out += " nonclustered";
            out += " " + i.name + " " + dumpName(i.table) + " (";
            // A descending column is followed by "desc" without parentheses of its own: "(a b
            // desc)" means a ascending and b descending.
            for (std::size_t k = 0; k < i.columns.size(); ++k)
                out +=
                    (k ? " " : "") + i.columns[k].name + (i.columns[k].descending ? " desc" : "");
            out += ")";
            if (!i.options.empty()) out += " (with " + names(i.options) + ")";
            return out + ")";
        }
        case StmtKind::CreateView: {
            const auto& v = s.as<CreateViewStmt>();
            std::string out = "(create-view " + dumpName(v.name);
            if (!v.columns.empty()) out += " (" + names(v.columns) + ")";
            return out + " " + dumpSelect(*v.query) + ")";
        }
        case StmtKind::CreateProcedure: {
            const auto& p = s.as<CreateProcedureStmt>();
            std::string out = "(create-proc " + dumpName(p.name);
            // As with a call, zero means no group number; number 2 prints as "p;2".
            if (p.number) out += ";" + std::to_string(p.number);
            for (const auto& a : p.params) {
                out += " (" + a.name + " " + dumpType(a.type);
                if (a.defaultValue) out += " = " + dumpExpr(*a.defaultValue);
                if (a.output) out += " output";
                out += ")";
            }
            if (p.recompile) out += " recompile";
            // The two closing parentheses end the "as" group and then the statement. The same
            // holds for the trigger below.
            return out + " (as" + body(p.body) + "))";
        }
        case StmtKind::CreateTrigger: {
            const auto& t = s.as<CreateTriggerStmt>();
            // The event group is opened here and closed only after the event flags have been read,
            // giving "(create-trigger tr t (for insert update) (as ...))".
            std::string out = "(create-trigger " + dumpName(t.name) + " " + dumpName(t.table) +
                              (t.insteadOf ? " (instead-of" : " (for");
            if (t.onInsert) out += " insert";
            if (t.onUpdate) out += " update";
            if (t.onDelete) out += " delete";
            return out + ") (as" + body(t.body) + "))";
        }
        case StmtKind::CreateDefault: {
            const auto& d = s.as<CreateDefaultStmt>();
            return "(create-default " + dumpName(d.name) + " " + dumpExpr(*d.value) + ")";
        }
        case StmtKind::CreateRule: {
            const auto& r = s.as<CreateRuleStmt>();
            return "(create-rule " + dumpName(r.name) + " " + dumpExpr(*r.condition) + ")";
        }
        case StmtKind::Drop: {
            const auto& d = s.as<DropStmt>();
            // The object type picks the word by position. One drop may name several objects, which
            // follow in the order given: "(drop-table a b)".
            static const char* kType[] = {"table",   "view", "proc",     "trigger",
                                          "default", "rule", "database", "function"};
            std::string out = std::string("(drop-") + kType[static_cast<int>(d.objectType)];
            if (d.ifExists) out += " if-exists";
            for (const auto& n : d.names) out += " " + dumpName(n);
            return out + ")";
        }
        case StmtKind::DropIndex: {
            std::string out = "(drop-index";
            if (s.as<DropIndexStmt>().ifExists) out += " if-exists";
            // Each index is paired with its table, since index names are unique only within one
            // table.
            for (const auto& r : s.as<DropIndexStmt>().indexes)
                out += " (" + dumpName(r.table) + " " + r.index + ")";
            return out + ")";
        }
        case StmtKind::Use:
            return "(use " + s.as<UseStmt>().database + ")";
        case StmtKind::SetOption: {
            const auto& o = s.as<SetOptionStmt>();
            std::string out = "(set";
            // Several options can share one value: "(set [ansi_nulls] [ansi_padding] on)". The
            // brackets keep a name apart from the table and the value that may follow.
            for (const auto& n : o.options) out += " [" + n + "]";
            if (!o.table.empty()) out += " " + dumpName(o.table);
            switch (o.valueKind) {
                case SetValueKind::On:
                    out += " on";
                    break;
                case SetValueKind::Off:
                    out += " off";
                    break;
                case SetValueKind::Expr:
                    out += " " + dumpExpr(*o.value);
                    break;
                case SetValueKind::Word:
                    out += " '" + o.word + "'";
                    break;
            }
            return out + ")";
        }
        case StmtKind::SetVariable: {
            const auto& v = s.as<SetVariableStmt>();
            return "(set " + v.variable + " " + dumpExpr(*v.value) + ")";
        }
        case StmtKind::Declare: {
            std::string out = "(declare";
            for (const auto& v : s.as<DeclareStmt>().variables) {
                // A table variable has columns and constraints in place of a scalar type and
                // initial value, so it is finished here and the continue skips the scalar form.
                if (v.table) {
                    out += " (" + v.name + " table";
                    for (const auto& col : v.table->columns) out += " " + dumpColumnDef(col);
                    for (const auto& k : v.table->constraints) out += " " + dumpConstraint(k);
                    out += ")";
                    continue;
                }
                out += " (" + v.name + " " + dumpType(v.type);
                if (v.init) out += " = " + dumpExpr(*v.init);
                out += ")";
            }
            return out + ")";
        }
        case StmtKind::If: {
            const auto& i = s.as<IfStmt>();
            // The branch is a single statement; several statements arrive as one block and print
            // inside "(block ...)".
            std::string out = "(if " + dumpExpr(*i.condition) + " " + dumpStatement(*i.thenStmt);
            if (i.elseStmt) out += " (else " + dumpStatement(*i.elseStmt) + ")";
            return out + ")";
        }
        case StmtKind::While: {
            const auto& w = s.as<WhileStmt>();
            return "(while " + dumpExpr(*w.condition) + " " + dumpStatement(*w.body) + ")";
        }
        case StmtKind::Break:
            return "(break)";
        case StmtKind::Continue:
            return "(continue)";
        case StmtKind::Block:
            return "(block" + body(s.as<BlockStmt>().body) + ")";
        case StmtKind::Return:
            return "(return" + opt(s.as<ReturnStmt>().value) + ")";
        case StmtKind::Print:
            return "(print " + dumpExpr(*s.as<PrintStmt>().value) + ")";
        case StmtKind::Raiserror: {
            const auto& r = s.as<RaiserrorStmt>();
            std::string out = "(raiserror " + dumpExpr(*r.message);
            // The old form has only a message and an optional text. Returning here matters because
            // the lines below dereference severity and state, which are read only for the newer
            // form.
            if (r.oldForm) return out + opt(r.oldText) + ")";
            out += " " + dumpExpr(*r.severity) + " " + dumpExpr(*r.state) + list(r.args);
            if (!r.withOptions.empty()) out += " (with " + names(r.withOptions) + ")";
            return out + ")";
        }
        case StmtKind::Transaction: {
            const auto& t = s.as<TransactionStmt>();
            // Indexed by the operation, so the words must follow the order of its enum. The name
            // is optional and comes last.
            static const char* kOp[] = {"begin-tran", "commit", "rollback", "save-tran"};
            std::string out = std::string("(") + kOp[static_cast<int>(t.op)];
            if (!t.name.empty()) out += " " + t.name;
            return out + ")";
        }
        case StmtKind::Waitfor: {
            const auto& w = s.as<WaitforStmt>();
            return std::string(w.delay ? "(waitfor-delay " : "(waitfor-time ") +
                   dumpExpr(*w.value) + ")";
        }
        case StmtKind::Exec:
            return dumpExec(s.as<ExecStmt>());
        case StmtKind::ExecDynamic:
            // The parts are printed one after another and not joined, so a command built from a
            // literal and a variable reads "(exec-dynamic 'select ' @s)".
            return "(exec-dynamic" + list(s.as<ExecDynamicStmt>().parts) + ")";
        case StmtKind::Dbcc: {
            const auto& d = s.as<DbccStmt>();
            std::string out = "(dbcc " + d.command + list(d.args);
            if (!d.options.empty()) out += " (with " + names(d.options) + ")";
            return out + ")";
        }
        case StmtKind::Checkpoint:
            return "(checkpoint)";
        case StmtKind::Permission:
            // Only the direction of the permission change is printed; no other member of the node
            // is read.
            return s.as<PermissionStmt>().grant ? "(grant)" : "(revoke)";
        case StmtKind::DumpLoad: {
            const auto& d = s.as<DumpLoadStmt>();
            return std::string(d.dump ? "(dump " : "(load ") + d.database + ")";
        }
        case StmtKind::Text: {
            const auto& t = s.as<TextStmt>();
            // The bulk flag is looked at only for a write; a read or an update ignores it.
            std::string out = t.op == TextOp::Read ? "(readtext "
                              : t.op == TextOp::Write
                                  ? (t.bulk ? "(writetext-bulk " : "(writetext ")
                                  : "(updatetext ";
            out += t.table.name + "." + t.column + " " + dumpExpr(*t.pointer);
            // An absent operand prints as "null" so that offset, length and data keep their
            // positions: "(updatetext t.c @p 0 null 'x')". The loop runs over addresses, so the
            // owning pointers are not copied.
            for (const ExprPtr* e : {&t.offset, &t.length, &t.data})
                out += *e ? " " + dumpExpr(**e) : std::string(" null");
            if (!t.sourceColumn.empty())
                out += " from " + t.sourceTable.name + "." + t.sourceColumn;
            return out + ")";
        }
        case StmtKind::TryCatch: {
            const auto& t = s.as<TryCatchStmt>();
            // The catch group is nested at the end of the try, after its statements, and is
            // printed even when the handler is empty.
            return "(try" + body(t.tryBody) + " (catch" + body(t.catchBody) + "))";
        }
        case StmtKind::Throw: {
            const auto& t = s.as<ThrowStmt>();
            // A THROW without arguments re-raises the caught error. The number alone decides
            // between the forms, so when it is set the message and the state must be set too.
            if (!t.number) return "(throw)";
            return "(throw " + dumpExpr(*t.number) + " " + dumpExpr(*t.message) + " " +
                   dumpExpr(*t.state) + ")";
        }
    }
    return "?";
}

}  // namespace qsrv::tsql

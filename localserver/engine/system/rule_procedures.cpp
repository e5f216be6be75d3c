// sp_bindrule and sp_unbindrule: a rule goes to a column ("table.column") or a user type
// through the domain of syscolumns or systypes. A type's columns follow it unless the call
// says 'futureonly'; the engine checks the rules on INSERT and UPDATE.
#include "proc_support.h"
#include "procedures.h"

namespace qsrv::system {

namespace {

// The flag `column` says which fields count: table and columnName when it is true, usertype when
// it is false. `domain` is filled in both cases and keeps the value from before the call changes
// anything, which followType depends on.
struct Target {
    bool column = false;
    int64_t table = 0;       // column: its table
    std::string columnName;  // column: as the catalog spells it
    int64_t usertype = 0;    // user type
    int64_t domain = 0;      // the rule bound now, 0 for none
};

// "table.column" (the table may carry its owner) or a user type of the current database.
// Sends the error and returns nullopt when there is no such thing the caller may change.
std::optional<Target> findTarget(ProcContext& ctx, const std::string& schema,
                                 const std::string& objname, std::string_view proc) {
    // Cutting at the last dot leaves the owner with the table: "dbo.orders.price" becomes
    // "dbo.orders" and "price". With a dot present the argument is taken as a column and is not
    // tried as a type name.
    const auto dot = objname.rfind('.');
    if (dot != std::string::npos) {
        const std::string tableName = objname.substr(0, dot);
        const std::string column = objname.substr(dot + 1);
        auto name = parseObjectName(tableName);
        // Stays empty when the name does not parse or names a database, so those cases end in the
        // same error as a missing table.
        std::optional<ObjectInfo> table;
        if (name && name->database.empty()) table = findObject(ctx, schema, *name);
        const std::string user = ctx.userName();
        if (table && table->type == "U" &&
            (equalsNoCase(table->owner, user) || equalsNoCase(user, "dbo"))) {
            // The column is matched without regard to case here, but the updates made later
            // compare the name with no collate clause. That is why the spelling read back from the
            // catalog is kept and not the caller's.
            Query q(ctx.connection(), "select name, coalesce(domain, 0) from " +
                                          quoteIdent(schema) +
                                          ".syscolumns where id = ?1 and name = ?2 collate nocase");
            q.bind(1, table->id).bind(2, column);
            if (q.step()) {
                Target t;
                t.column = true;
                t.table = table->id;
                t.columnName = q.text(0);
                t.domain = q.integer(1);
                return t;
            }
        }
        // A missing table, a missing column, an object that is not a user table and a table of
        // someone else all arrive here and get one answer.
        sendError(ctx, 15104, 16,
                  "You do not own a table named '" + tableName + "' that has a column named '" +
                      column + "'.",
                  proc);
        return std::nullopt;
    }
    // A user type is its owner's (or the database owner's) to bind.
    Query q(ctx.connection(),
            "select t.usertype, coalesce(t.domain, 0), coalesce(u.name, '') from " +
                quoteIdent(schema) + ".systypes t left join " + quoteIdent(schema) +
                ".sysusers u on u.uid = t.uid where t.name = ?1 collate nocase"
                " and t.usertype >= 100");
    // User types are numbered from 100 up, as sp_addtype hands them out, so the query leaves the
    // system types out and no rule can be bound to them.
    q.bind(1, objname);
    const std::string user = ctx.userName();
    // The step has to come first, since without a row there is no owner to read. A type whose uid
    // has no row in sysusers yields an empty owner name, which leaves it to dbo.
    if (!q.step() || (!equalsNoCase(q.text(2), user) && !equalsNoCase(user, "dbo"))) {
        sendError(ctx, 15148, 16,
                  "The data type or table column '" + objname +
                      "' does not exist or you do not have permission.",
                  proc);
        return std::nullopt;
    }
    Target t;
    t.usertype = q.integer(0);
    t.domain = q.integer(1);
    return t;
}

// The second or third argument: NULL or 'futureonly'.
std::optional<bool> futureOnly(ProcContext& ctx, const ProcArgs& args, std::string_view proc,
                               std::string_view usage) {
    // There are three results: false when the argument is absent, true for the keyword, and
    // nullopt once the usage error has been sent. Callers must test the optional itself before
    // they read the bool in it.
    auto f = args.text("@futureonly");
    if (!f) return false;
    if (equalsNoCase(*f, "futureonly")) return true;
    sendError(ctx, 15100, 16, "Usage: " + std::string(usage), proc);
    return std::nullopt;
}

// On false the error has already gone to the client, so a caller only has to return its own
// failure.
bool run(ProcContext& ctx, Query& q, std::string_view proc) {
    if (q.run()) return true;
    sendError(ctx, 15108, 16, "The catalog could not be changed: " + q.error(), proc);
    return false;
}

// Columns of the user type whose rule was the type's own (or none) take `rule`.
bool followType(ProcContext& ctx, const std::string& schema, const Target& t, int64_t rule,
                std::string_view proc) {
    // t.domain must be the rule the type had before this call. With 50 as the old rule and 70 as
    // the new one, columns holding 0, NULL or 50 go to 70, while a column bound to rule 60 on its
    // own keeps it. The sysobjects filter limits the change to columns of user tables, so other
    // objects with rows in syscolumns are left alone.
    const std::string s = quoteIdent(schema);
    Query q(ctx.connection(), "update " + s +
                                  ".syscolumns set domain = ?1 where usertype = ?2 and"
                                  " (coalesce(domain, 0) = 0 or domain = ?3) and id in"
                                  " (select id from " +
                                  s + ".sysobjects where rtrim(type) = 'U')");
    q.bind(1, rule).bind(2, t.usertype).bind(3, t.domain);
    return run(ctx, q, proc);
}

}  // namespace

int spBindRule(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_bindrule";
    constexpr std::string_view usage = "sp_bindrule rulename, objectname [, 'futureonly']";
    ProcArgs args(ctx, proc, {"@rulename", "@objname", "@futureonly"});
    if (!args.ok()) return 1;
    auto ruleName = args.text("@rulename");
    if (!ruleName) return missingParameter(ctx, proc, "@rulename");
    auto objname = args.text("@objname");
    if (!objname) return missingParameter(ctx, proc, "@objname");
    auto future = futureOnly(ctx, args, proc, usage);
    if (!future) return 1;
    auto schema = ctx.schemaOf(ctx.currentDatabase());
    if (!schema) return 1;
    // Rules bind within their own database.
    auto name = parseObjectName(*ruleName);
    // A name qualified with the current database is let through. The limit exists because `domain`
    // holds a bare object id, which is looked up in the sysobjects of the same database.
    if (name && !name->database.empty() && !equalsNoCase(name->database, ctx.currentDatabase())) {
        sendError(ctx, 15111, 16, "Rules and defaults can only be bound in the current database.",
                  proc);
        return 1;
    }
    auto rule = name ? findObject(ctx, *schema, *name) : std::nullopt;
    // An object of another type under that name counts as no rule at all, so its id cannot get
    // into `domain`.
    if (!rule || rule->type != "R") {
        sendError(ctx, 15017, 16, "The rule '" + *ruleName + "' does not exist.", proc);
        return 1;
    }
    // Read before any update, so target->domain still names the old rule when followType compares
    // the columns with it.
    auto target = findTarget(ctx, *schema, *objname, proc);
    if (!target) return 1;
    const std::string s = quoteIdent(*schema);
    if (target->column) {
        Query q(ctx.connection(),
                "update " + s + ".syscolumns set domain = ?1 where id = ?2 and name = ?3");
        q.bind(1, rule->id).bind(2, target->table).bind(3, target->columnName);
        if (!run(ctx, q, proc)) return 1;
        sendInfo(ctx, "Rule bound to table column.", proc);
        return 0;
    }
    // This changes the type's own row, and it happens with 'futureonly' too; the keyword only
    // holds back the update of existing columns below.
    Query q(ctx.connection(), "update " + s + ".systypes set domain = ?1 where usertype = ?2");
    q.bind(1, rule->id).bind(2, target->usertype);
    if (!run(ctx, q, proc)) return 1;
    sendInfo(ctx, "Rule bound to data type.", proc);
    if (!*future) {
        if (!followType(ctx, *schema, *target, rule->id, proc)) return 1;
        sendInfo(ctx, "The new rule has been bound to column(s) of the specified user data type.",
                 proc);
    }
    return 0;
}

int spUnbindRule(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_unbindrule";
    constexpr std::string_view usage = "sp_unbindrule objectname [, 'futureonly']";
    ProcArgs args(ctx, proc, {"@objname", "@futureonly"});
    if (!args.ok()) return 1;
    auto objname = args.text("@objname");
    if (!objname) return missingParameter(ctx, proc, "@objname");
    auto future = futureOnly(ctx, args, proc, usage);
    if (!future) return 1;
    auto schema = ctx.schemaOf(ctx.currentDatabase());
    if (!schema) return 1;
    auto target = findTarget(ctx, *schema, *objname, proc);
    if (!target) return 1;
    const std::string s = quoteIdent(*schema);
    // Only a rule is let go: a column's CHECK constraint shares the domain column.
    const std::string isRule =
        " and domain in (select id from " + s + ".sysobjects where rtrim(type) = 'R')";
    // For a column the filter does the sorting out within the update itself: a row whose domain is
    // the id of something other than a rule does not match and keeps its value.
    if (target->column) {
        Query q(ctx.connection(),
                "update " + s + ".syscolumns set domain = 0 where id = ?1 and name = ?2" + isRule);
        q.bind(1, target->table).bind(2, target->columnName);
        if (!run(ctx, q, proc)) return 1;
        sendInfo(ctx, "Rule unbound from table column.", proc);
        return 0;
    }
    Query q(ctx.connection(), "update " + s + ".systypes set domain = 0 where usertype = ?1");
    q.bind(1, target->usertype);
    if (!run(ctx, q, proc)) return 1;
    sendInfo(ctx, "Rule unbound from data type.", proc);
    // A type that had no rule gave none to its columns, so there is nothing to take back.
    // Otherwise rule 0 is passed: with 50 as the old rule, columns holding 50 go to 0 and a column
    // with rule 60 of its own stays bound.
    if (!*future && target->domain != 0) {
        if (!followType(ctx, *schema, *target, 0, proc)) return 1;
        sendInfo(ctx, "Columns of the specified user data type had their rules unbound.", proc);
    }
    return 0;
}

}  // namespace qsrv::system

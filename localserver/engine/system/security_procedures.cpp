/*
 * Adds logins, database users and user types, drops users and changes passwords. Logins belong to
 * the whole server and go through the login store behind the context, while users and types are
 * rows written straight into the current database's sysusers and systypes. The two sides meet in
 * the suid: a login's number in master's syslogins is what ties a database user, or the owner of a
 * database, to that login. The procedures check arguments first and write last, so a refused call
 * leaves the catalog as it was.
 */
#include <utility>

#include "proc_support.h"
#include "procedures.h"
#include "system_types.h"

namespace qsrv::system {

namespace {

// Goes by the login name of the session alone and needs no catalog, so it works even where master
// cannot be reached.
bool isSa(ProcContext& ctx) {
    return equalsNoCase(ctx.session().login, "sa");
}

// Returns 1 so that a caller can send the error and leave in one statement; ownerOnly and refused
// work the same way.
int saOnly(ProcContext& ctx, std::string_view proc) {
    sendError(ctx, 15247, 16, "Only the System Administrator (SA) may execute this procedure.",
              proc);
    return 1;
}

// Sends what the login store refused with, as from `proc` unless it names its own.
int refused(ProcContext& ctx, Message error, std::string_view proc) {
    // The message is a copy, so filling in the name here does not touch the caller's.
    if (error.procedure.empty()) error.procedure = std::string(proc);
    ctx.message(error);
    return 1;
}

// Login and type names: 1 to 30 characters, no control characters.
bool validName(const std::string& s) {
    if (s.empty() || s.size() > 30) return false;
    // The unsigned type matters: where char is signed, bytes from 128 up would be negative, count
    // as less than 32, and cause names with accented letters to be refused.
    for (unsigned char c : s)
        if (c < 32) return false;
    return true;
}

// The login's server user id from master (sa is 1), or nothing when there is no such login.
std::optional<int64_t> suidOf(ProcContext& ctx, const std::string& login) {
    // Answered without a query, so sa has its number even when master has no schema or no row for
    // it.
    if (equalsNoCase(login, "sa")) return 1;
    auto master = ctx.schemaOf("master");
    if (!master) return std::nullopt;
    Query q(ctx.connection(),
            "select suid from " + sqlIdent(*master) + ".syslogins where name = ?1");
    q.bind(1, login);
    if (!q.step()) return std::nullopt;
    return q.integer(0);
}

// sa, or the owner of the current database (sysdatabases.suid).
bool ownsCurrentDatabase(ProcContext& ctx) {
    if (isSa(ctx)) return true;
    auto master = ctx.schemaOf("master");
    auto me = suidOf(ctx, ctx.session().login);
    // Either gap, no master or no suid for the session's login, means no. With an owner suid of 4
    // in sysdatabases, only sa and the login whose suid is 4 pass.
    if (!master || !me) return false;
    Query q(ctx.connection(), "select suid from " + sqlIdent(*master) +
                                  ".sysdatabases where name = ?1 collate nocase");
    q.bind(1, ctx.currentDatabase());
    // A database with no row in sysdatabases has no owner to match, and the step guards the read
    // of the column.
    return q.step() && q.integer(0) == *me;
}

int ownerOnly(ProcContext& ctx, std::string_view proc) {
    sendError(ctx, 15247, 16,
              "Only the System Administrator (SA) or the Database Owner (dbo) may execute this "
              "procedure.",
              proc);
    return 1;
}

}  // namespace

int spAddUser(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_adduser";
    ProcArgs args(ctx, proc, {"@loginame", "@name_in_db", "@grpname"});
    if (!args.ok()) return 1;
    auto login = args.text("@loginame");
    if (!login) return missingParameter(ctx, proc, "@loginame");
    // Comes before the login is looked up, so a caller without the right gets the same reply
    // whether or not that login exists.
    if (!ownsCurrentDatabase(ctx)) return ownerOnly(ctx, proc);
    const bool guest = equalsNoCase(*login, "guest");
    // guest stands for no login, so it gets the marker -1 in place of a looked-up number. The
    // insert below picks its uid by the same marker.
    const std::optional<int64_t> suid = guest ? std::optional<int64_t>(-1) : suidOf(ctx, *login);
    if (!suid) {
        sendError(ctx, 15007, 16, "The login '" + *login + "' does not exist.", proc);
        return 1;
    }
    // Without @name_in_db the user takes the login's name. For guest a name given there is
    // ignored.
    const std::string name = guest ? "guest" : args.text("@name_in_db").value_or(*login);
    if (!validName(name)) {
        sendError(ctx, 15006, 16, "'" + name + "' is not a valid name.", proc);
        return 1;
    }
    auto schema = ctx.schemaOf(ctx.currentDatabase());
    if (!schema) return 1;
    const std::string users = sqlIdent(*schema) + ".sysusers";
    // Checks both keys: a name may be used once, and a login may have one user in a database. The
    // error names the new user even when it was the suid that was taken.
    Query exists(ctx.connection(),
                 "select count(*) from " + users + " where name = ?1 collate nocase or suid = ?2");
    exists.bind(1, name).bind(2, *suid);
    if (exists.step() && exists.integer(0) > 0) {
        sendError(ctx, 15023, 16,
                  "User or role '" + name + "' already exists in the current database.", proc);
        return 1;
    }
    // The uid is worked out inside the insert. The one-argument max is SQLite's aggregate, so the
    // select gives exactly one row even from an empty table; the two-argument max is the plain
    // larger-of-two. guest gets 2. For others a highest uid of 1 gives max(3, 2) = 3, and a
    // highest uid of 7 gives 8, so 1 and 2 stay reserved.
    Query insert(ctx.connection(), "insert into " + users +
                                       " (suid, uid, gid, name, environ) select ?1, case when ?1 = "
                                       "-1 then 2 else max(3, coalesce(max(uid), 0) + 1) end, 0, "
                                       "?2, null from " +
                                       users);
    insert.bind(1, *suid).bind(2, name);
    if (!insert.run()) {
        sendError(ctx, 15036, 16, "The user could not be added: " + insert.error(), proc);
        return 1;
    }
    sendInfo(ctx, "New user added.", proc);
    return 0;
}

int spDropUser(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_dropuser";
    ProcArgs args(ctx, proc, {"@name_in_db"});
    if (!args.ok()) return 1;
    auto name = args.text("@name_in_db");
    if (!name) return missingParameter(ctx, proc, "@name_in_db");
    if (!ownsCurrentDatabase(ctx)) return ownerOnly(ctx, proc);
    auto schema = ctx.schemaOf(ctx.currentDatabase());
    if (!schema) return 1;
    // These two are refused by name before the tables are read.
    if (equalsNoCase(*name, "dbo") || equalsNoCase(*name, "public")) {
        sendError(ctx, 15150, 16, "Cannot drop the user '" + *name + "'.", proc);
        return 1;
    }
    // Objects of a dropped user would belong to no one (and drop out of every owner join).
    Query owns(ctx.connection(), "select 1 from " + sqlIdent(*schema) + ".sysobjects o join " +
                                     sqlIdent(*schema) +
                                     ".sysusers u on u.uid = o.uid where u.name = ?1 collate "
                                     "nocase and u.uid > 2");
    // The join only looks at uids above 2, so the reserved low numbers are not held back by
    // objects they own.
    owns.bind(1, *name);
    if (owns.step()) {
        sendError(ctx, 15183, 16, "The user owns objects in the database and cannot be dropped.",
                  proc);
        return 1;
    }
    // The uid test protects the row of the database owner even if it carries a name other than
    // dbo.
    Query drop(ctx.connection(), "delete from " + sqlIdent(*schema) +
                                     ".sysusers where name = ?1 collate nocase and uid <> 1");
    drop.bind(1, *name);
    // A delete that matches nothing still succeeds in SQLite, so the change count is what tells an
    // unknown user from a dropped one. It has to be read before another write on this connection
    // replaces it.
    if (!drop.run() || sqlite3_changes(ctx.connection()) == 0) {
        sendError(ctx, 15008, 16, "User '" + *name + "' does not exist in the current database.",
                  proc);
        return 1;
    }
    // Reached only after a row has gone, so a refused drop announces no change.
    ctx.usersChanged();
    sendInfo(ctx, "User has been dropped from current database.", proc);
    return 0;
}

int spAddLogin(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_addlogin";
    ProcArgs args(ctx, proc, {"@loginame", "@passwd", "@defdb", "@deflanguage"});
    if (!args.ok()) return 1;
    // Done ahead of the checks for a missing login and for sa, so the context hears of the
    // password even when the call is then refused.
    if (auto password = args.text("@passwd")) ctx.passwordReceived(*password);
    auto login = args.text("@loginame");
    if (!login) return missingParameter(ctx, proc, "@loginame");
    if (!isSa(ctx)) return saOnly(ctx, proc);
    if (!validName(*login)) {
        sendError(ctx, 15006, 16, "'" + *login + "' is not a valid name.", proc);
        return 1;
    }
    if (ctx.loginExists(*login)) {
        sendError(ctx, 15025, 16, "The login '" + *login + "' already exists.", proc);
        return 1;
    }
    std::string defdb = args.text("@defdb").value_or("master");
    // The default database has to resolve to a schema now, so that a login is not stored with one
    // that does not exist.
    if (!ctx.schemaOf(defdb)) {
        sendError(ctx, 15010, 16, "The database '" + defdb + "' does not exist.", proc);
        return 1;
    }
    // Filled in by the login store when it refuses, and then sent by refused under this
    // procedure's name if it has none.
    Message error;
    if (!ctx.addLogin(*login, args.text("@passwd").value_or(""), defdb, error))
        return refused(ctx, std::move(error), proc);
    sendInfo(ctx, "New login created.", proc);
    return 0;
}

int spPassword(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_password";
    ProcArgs args(ctx, proc, {"@old", "@new", "@loginame"});
    if (!args.ok()) return 1;
    // Both passwords are reported before the checks that can end the call.
    for (const char* name : {"@old", "@new"})
        if (auto password = args.text(name)) ctx.passwordReceived(*password);
    if (!args.find("@new")) return missingParameter(ctx, proc, "@new");
    std::string login = args.text("@loginame").value_or(ctx.session().login);
    // With no @loginame the login is the session's own, so `own` is true and no sa right is
    // needed.
    const bool own = equalsNoCase(login, ctx.session().login);
    if (!own && !isSa(ctx)) return saOnly(ctx, proc);
    if (!ctx.loginExists(login)) {
        sendError(ctx, 15007, 16, "The login '" + login + "' does not exist.", proc);
        return 1;
    }
    // sa may set anyone's password without the old one; everyone else must give it.
    std::optional<std::string> old = args.text("@old");
    // After these two lines `old` has a value exactly when the login is the caller's own, which
    // includes sa changing its own password. For someone else's login an @old that was passed is
    // thrown away.
    if (own && !old) old = std::string();
    if (!own) old.reset();
    Message error;
    if (!ctx.changePassword(login, old, args.text("@new").value_or(""), error)) {
        // Number 0 means the store refused without giving a message of its own, which is taken as
        // a wrong old password. A message it did give is sent on with its own number and text.
        if (error.number == 0) {
            error.number = 15211;
            error.severity = 16;
            error.text = "Old (current) password incorrect for user -- password not changed.";
        }
        return refused(ctx, std::move(error), proc);
    }
    sendInfo(ctx, "Password changed.", proc);
    return 0;
}

int spAddType(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_addtype";
    ProcArgs args(ctx, proc, {"@typename", "@phystype", "@nulltype"});
    if (!args.ok()) return 1;
    auto name = args.text("@typename");
    if (!name) return missingParameter(ctx, proc, "@typename");
    auto phys = args.text("@phystype");
    if (!phys) return missingParameter(ctx, proc, "@phystype");
    if (!validName(*name)) {
        sendError(ctx, 15006, 16, "'" + *name + "' is not a valid name.", proc);
        return 1;
    }
    // With no @nulltype the type does not allow NULL. The text is lowered first, so "NULL" and
    // "Not Null" are accepted too.
    std::string nulltype = lower(args.text("@nulltype").value_or("not null"));
    bool allowNulls;
    if (nulltype == "null") {
        allowNulls = true;
    } else if (nulltype == "not null" || nulltype == "nonull") {
        allowNulls = false;
    } else {
        sendError(ctx, 15040, 16, "The null type must be 'null', 'not null' or 'nonull'.", proc);
        return 1;
    }
    auto stored = parseColumnType(*phys, false);
    // Type 80 does parse but may not be the base of a user type; it gets the same error as an
    // unknown name.
    if (!stored || stored->base->usertype == 80) {
        sendError(ctx, 15036, 16, "The data type '" + *phys + "' does not exist.", proc);
        return 1;
    }
    auto schema = ctx.schemaOf(ctx.currentDatabase());
    if (!schema) return 1;
    const std::string types = sqlIdent(*schema) + ".systypes";
    // The search is not limited to user types, so the name of a system type is refused as well.
    Query exists(ctx.connection(),
                 "select count(*) from " + types + " where name = ?1 collate nocase");
    exists.bind(1, *name);
    if (exists.step() && exists.integer(0) > 0) {
        sendError(ctx, 15029, 16, "The type '" + *name + "' already exists in the database.", proc);
        return 1;
    }
    // A decimal user type keeps the base storage type so it joins spt_datatype_info.
    const int type = stored->base->type;
    // The number is one above the highest in use but at least 100: after a highest of 80 the first
    // user type gets 100, and the next gets 101. sp_bindrule and sp_help tell user types from
    // system types by that bound. tdefault and domain start at 0, so a new type has no default and
    // no rule.
    Query insert(ctx.connection(),
                 "insert into " + types +
                     " (uid, usertype, variable, allownulls, type, length, tdefault, domain, "
                     "name, printfmt, prec, scale) select 1, max(max(usertype) + 1, 100), ?1, ?2, "
                     "?3, ?4, 0, 0, ?5, null, ?6, ?7 from " +
                     types);
    insert.bind(1, int64_t{stored->base->variable ? 1 : 0})
        .bind(2, int64_t{allowNulls ? 1 : 0})
        .bind(3, int64_t{type})
        .bind(4, int64_t{stored->length})
        .bind(5, *name)
        .bind(6, int64_t{stored->prec})
        .bind(7, int64_t{stored->scale});
    if (!insert.run()) {
        sendError(ctx, 15030, 16, "The type could not be added: " + insert.error(), proc);
        return 1;
    }
    sendInfo(ctx, "Type added.", proc);
    return 0;
}

}  // namespace qsrv::system

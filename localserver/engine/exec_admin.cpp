#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"
#include "type_names.h"

// GRANT / REVOKE and DUMP / LOAD: what they name is checked first. Every user of a
// database may read and change its objects, so a GRANT is in effect already and a REVOKE
// cannot be; DUMP and LOAD have no device to use.
namespace qsrv {

using namespace tsql;

Flow SessionImpl::runPermission(const PermissionStmt& s) {
    Message err;
    ObjectInfo obj;
    // The server's procedures are no objects here, but scripts grant EXECUTE on them.
    if (s.object && !resolveObject(*s.object, obj, err, false) &&
        !system::findSystemProcedure(s.object->name))
        return fail(err);
    auto schema = attachDatabase(database_, err);
    if (!schema) return fail(err);
    for (const auto& user : s.users) {
        system::Query q(db_.get(), "select 1 from " + quoteIdent(*schema) +
                                       ".sysusers where name = ?1 collate nocase");
        q.bind(1, user);
        if (!q.step())
            return fail(makeError(4604, 16, "There is no such user or group '" + user + "'."));
    }
    if (!s.grant)
        return fail(makeError(40001, 16,
                              "REVOKE is not supported by this server: every user of a database "
                              "may read and change its objects."));
    return Flow::Next;
}

Flow SessionImpl::runDumpLoad(const DumpLoadStmt& s) {
    Message err;
    if (!attachDatabase(s.database, err)) return fail(err);
    // Devices come from sp_addumpdevice, which this server does not have: none exists.
    for (const auto& device : s.devices) {
        Value v, name;
        ColumnType t;
        if (!evaluate(*device, v, t) || !convertValue(v, t, types::varcharType(255), name))
            return abortIfFatal();
        const auto* text = std::get_if<std::string>(&name);
        return fail(makeError(3206, 16,
                              "No entry in sysdevices for backup device '" +
                                  (text ? *text : std::string()) +
                                  "'. Update sysdevices and rerun statement."));
    }
    return Flow::Next;
}

}  // namespace qsrv

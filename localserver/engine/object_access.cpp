#include "session_impl.h"
#include "sqlite_util.h"
#include "translator.h"

// Who owns the objects of a database and who may make or change them.
namespace qsrv {

int64_t SessionImpl::userIdIn(const std::string& database, const std::string& schema) {
    if (schema == "temp" || schema == kSharedTempdbSchema || isSa() ||
        server_.databaseOwner(database) == suid_)
        return 1;
    system::Query q(db_.get(), "select uid from " + quoteIdent(schema) +
                                   ".sysusers where suid = ?1 or name = 'guest'"
                                   " order by suid = ?1 desc limit 1");
    q.bind(1, suid_);
    // Without an entry the login is in by no right; -1 owns nothing.
    return q.step() ? q.integer(0) : -1;
}

bool SessionImpl::mayCreateIn(const std::string& database, const std::string& statement,
                              Message& error) const {
    // master holds what every login runs (the system procedures among them): sa's alone.
    if (isSa() || !equalsNoCase(database, "master")) return true;
    error = makeError(262, 14, statement + " permission denied, database master, owner dbo");
    return false;
}

bool SessionImpl::mayChange(const ObjectInfo& obj, const std::string& kind, Message& error) {
    if (obj.schema == "temp" || obj.schema == kSharedTempdbSchema || isSa()) return true;
    if (obj.uid == userIdIn(obj.database, obj.schema)) return true;
    error = makeError(3704, 16,
                      "User does not have permission to perform this operation on " + kind + " '" +
                          obj.name + "'.");
    return false;
}

}  // namespace qsrv

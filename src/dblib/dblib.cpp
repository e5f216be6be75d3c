#include "dblib/dblib.h"

#include <cstring>
#include <vector>

#include "dblib/connection_state.h"
#include "dblib/timeouts.h"

namespace dblib {
namespace {

// TDS 7 wire types that sybdb.h does not name.
constexpr int kXChar = 175, kXVarChar = 167, kXNChar = 239, kXNVarChar = 231;

const char* OnOffName(Option option) {
    switch (option) {
        case Option::AbortArith:
            return "arithabort";
        case Option::IgnoreArith:
            return "arithignore";
        case Option::NoCount:
            return "nocount";
        case Option::NoExecute:
            return "noexec";
        case Option::ParseOnly:
            return "parseonly";
        case Option::ShowPlan:
            return "showplan";
        case Option::RowCount:
        case Option::Statistics:
            break;
    }
    return nullptr;
}

bool IsWholeNumber(const char* value) {
    if (value == nullptr || *value == '\0') return false;
    for (const char* p = value; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    return std::strlen(value) <= 10;
}

RETCODE Queue(DBPROCESS* dbproc, const std::string& line) {
    auto state = StateOf(dbproc);
    if (!state || line.empty()) return FAIL;
    std::lock_guard lock(state->mutex);
    state->pendingOptions += line;
    state->pendingOptions += '\n';
    return SUCCEED;
}

// While noexec or parseonly is on the server skips other statements, so the lines that
// turn them off go first and the lines that turn them on go last.
std::string OrderedOptionBatch(const std::string& pending) {
    std::string first, middle, last;
    std::size_t start = 0;
    while (start < pending.size()) {
        std::size_t end = pending.find('\n', start);
        if (end == std::string::npos) end = pending.size();
        std::string line = pending.substr(start, end - start) + '\n';
        start = end + 1;
        bool gate = line.starts_with("set noexec ") || line.starts_with("set parseonly ");
        if (gate && line.ends_with(" off\n"))
            first += line;
        else if (gate)
            last += line;
        else
            middle += line;
    }
    return first + middle + last;
}

std::string TakePending(DBPROCESS* dbproc) {
    auto state = StateOf(dbproc);
    if (!state) return {};
    std::lock_guard lock(state->mutex);
    std::string pending;
    pending.swap(state->pendingOptions);
    return pending;
}

// dbsqlexec, sent again once when it failed only because the error handler had to discard
// results that were still pending, so that the batch goes on.
// The send is marked so that a stop never cuts a request off in the middle (see
// ConnectionState::sending); the wait for the reply can be interrupted.
RETCODE SendAndWait(ConnectionState& state, DBPROCESS* dbproc) {
    state.sending = true;
    RETCODE rc = dbsqlsend(dbproc);
    state.sending = false;
    return rc == SUCCEED ? dbsqlok(dbproc) : rc;
}

RETCODE Exec(DBPROCESS* dbproc) {
    auto state = StateOf(dbproc);
    if (!state) return dbsqlexec(dbproc);
    state->pendingDiscarded = false;
    BatchStarted(dbproc);
    RETCODE rc = SendAndWait(*state, dbproc);
    if (rc == FAIL && state->pendingDiscarded.exchange(false) && !dbdead(dbproc))
        rc = SendAndWait(*state, dbproc);
    return rc;
}

}  // namespace

std::string OptionCommand(Option option, const char* value, bool on) {
    switch (option) {
        case Option::RowCount:
            if (!on) return "set rowcount 0";
            return IsWholeNumber(value) ? std::string("set rowcount ") + value : std::string();
        case Option::Statistics:
            if (value == nullptr ||
                (std::strcmp(value, "io") != 0 && std::strcmp(value, "time") != 0))
                return {};
            return std::string("set statistics ") + value + (on ? " on" : " off");
        default:
            return std::string("set ") + OnOffName(option) + (on ? " on" : " off");
    }
}

RETCODE SetOption(DBPROCESS* dbproc, Option option, const char* value) {
    return Queue(dbproc, OptionCommand(option, value, true));
}

RETCODE ClearOption(DBPROCESS* dbproc, Option option, const char* value) {
    return Queue(dbproc, OptionCommand(option, value, false));
}

bool HasPendingOptions(DBPROCESS* dbproc) {
    auto state = StateOf(dbproc);
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return !state->pendingOptions.empty();
}

RETCODE SqlExec(DBPROCESS* dbproc) {
    if (dbproc == nullptr) return FAIL;
    std::string pending = TakePending(dbproc);
    if (pending.empty()) return Exec(dbproc);

    // The batch is already in the command buffer: keep it aside while the options go first.
    std::string batch(static_cast<std::size_t>(dbstrlen(dbproc)), '\0');
    if (!batch.empty()) {
        std::vector<char> copy(batch.size() + 1, '\0');
        dbstrcpy(dbproc, 0, static_cast<int>(batch.size()), copy.data());
        batch.assign(copy.data(), batch.size());
    }
    dbfreebuf(dbproc);
    if (dbcmd(dbproc, OrderedOptionBatch(pending).c_str()) == SUCCEED && Exec(dbproc) == SUCCEED) {
        RETCODE rc;
        while ((rc = dbresults(dbproc)) != NO_MORE_RESULTS && rc != FAIL) dbcanquery(dbproc);
    } else if (auto state = StateOf(dbproc); state && state->stopRequested) {
        // Stopped while the options went out: keep them for the next batch, send nothing.
        std::lock_guard lock(state->mutex);
        state->pendingOptions.insert(0, pending);
        dbfreebuf(dbproc);
        return FAIL;
    }
    dbfreebuf(dbproc);
    if (!batch.empty() && dbcmd(dbproc, batch.c_str()) != SUCCEED) return FAIL;
    return Exec(dbproc);
}

bool IsCharType(int type) {
    return type == SYBCHAR || type == SYBVARCHAR || type == SYBNVARCHAR || type == kXChar ||
           type == kXVarChar || type == kXNChar || type == kXNVarChar;
}

DBINT ColumnCharLength(DBPROCESS* dbproc, int column) {
    DBINT bytes = dbcollen(dbproc, column);
    if (!IsCharType(dbcoltype(dbproc, column))) return bytes;
    DBCOL2 info{};
    info.SizeOfStruct = sizeof(DBCOL2);
    if (dbtablecolinfo(dbproc, column, reinterpret_cast<DBCOL*>(&info)) != SUCCEED) return bytes;
    DBINT declared = info.ServerMaxLength;
    if (declared <= 0 || declared >= 0x3FFFFFFF) return bytes;  // (max) types: no declared size
    switch (info.ServerType) {
        case SYBNVARCHAR:
        case kXNChar:
        case kXNVarChar:
        case SYBNTEXT:
            return declared / 2;  // UCS-2 on the wire
        default:
            return declared;
    }
}

bool ColumnIsUnicode(DBPROCESS* dbproc, int column) {
    DBCOL2 info{};
    info.SizeOfStruct = sizeof(DBCOL2);
    if (dbtablecolinfo(dbproc, column, reinterpret_cast<DBCOL*>(&info)) != SUCCEED) return false;
    switch (info.ServerType) {
        case SYBNVARCHAR:
        case kXNChar:
        case kXNVarChar:
        case SYBNTEXT:
            return true;
        default:
            return false;
    }
}

DBINT AltColumnCharLength(DBPROCESS* dbproc, int computeId, int column) {
    DBINT bytes = dbaltlen(dbproc, computeId, column);
    if (!IsCharType(dbalttype(dbproc, computeId, column))) return bytes;
    int under = dbaltcolid(dbproc, computeId, column);
    if (under < 1 || under > dbnumcols(dbproc)) return bytes;
    return ColumnCharLength(dbproc, under);
}

}  // namespace dblib

#pragma once

#include <cstdint>
#include <string>

#include "datetime_text.h"

namespace qsrv {

// A session's SET options.
struct SessionOptions {
    int64_t rowcount = 0;  // 0 = no limit
    bool nocount = false;
    bool noexec = false;
    bool parseonly = false;
    bool arithabort = false;
    bool arithignore = false;
    bool fmtonly = false;
    int64_t textsize = 4096;
    bool quotedIdentifier = false;
    bool statisticsIo = false;
    bool statisticsTime = false;
    bool showplan = false;
    std::string identityInsert;    // "schema.tableid" of the table with IDENTITY_INSERT on
    uint8_t isolation = 2;         // 1 read uncommitted ... 4 serializable, 5 snapshot
    int64_t lockTimeout = -1;      // milliseconds a statement waits for a lock; -1 for ever
    bool ansiNulls = false;        // = NULL is unknown rather than IS NULL
    bool ansiWarnings = false;     // INSERT/UPDATE refuse to cut values; arithmetic errors abort
    bool ansiNullDefault = false;  // new columns without NULL/NOT NULL are nullable
    bool ansiPadding = false;      // a nullable char(n)/binary(n) keeps its padding
    int64_t dateFirst = 7;         // 1 Monday ... 7 Sunday
    types::DateOrder dateFormat = types::DateOrder::MDY;
    bool implicitTransactions = false;  // the first of certain statements opens a transaction

    // @@options: the bits SQL Server gives these options.
    int64_t bits() const {
        // CONCAT_NULL_YIELDS_NULL is how '+' always works here.
        return (implicitTransactions ? 2 : 0) | (ansiWarnings ? 8 : 0) | (ansiPadding ? 16 : 0) |
               (ansiNulls ? 32 : 0) | (arithabort ? 64 : 0) | (arithignore ? 128 : 0) |
               (quotedIdentifier ? 256 : 0) | (nocount ? 512 : 0) | (ansiNullDefault ? 1024 : 0) |
               4096;
    }
};

// The SET options a procedure, trigger or dynamic batch changes are its own: the
// caller's come back when it returns, as on SQL Server.
class RestoredOptions {
public:
    explicit RestoredOptions(SessionOptions& options) : options_(options), saved_(options) {}
    ~RestoredOptions() { options_ = saved_; }
    RestoredOptions(const RestoredOptions&) = delete;
    RestoredOptions& operator=(const RestoredOptions&) = delete;

private:
    SessionOptions& options_;
    SessionOptions saved_;
};

}  // namespace qsrv

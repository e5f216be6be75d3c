/*
 * Runs system procedures against an in-memory SQLite database and keeps their output for a test to
 * inspect. The constructor builds both catalogs, and its outcome must be checked in ok before
 * anything else is used. A call then looks up the procedure and passes this same object as its
 * context, through which it reads arguments, session data and catalog tables. Rows come back
 * either through the sink callbacks or through streamQuery, and both end up in results, while
 * errors and notices go to messages. Public fields such as info, processList and logins can be
 * changed between calls to set the scene.
 */
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sqlite_util.h"
#include "system_ignoring_sink.h"
#include "system_procedures.h"
#include "system_tables.h"

// A ProcContext over one SQLite connection holding a database "sales" (main) and
// "master" (attached): core catalog tables as the engine creates them, and the system
// objects installed by the code the server uses. It records everything a procedure sends.
class FakeProcContext : public qsrv::system::ProcContext, public IgnoringSink {
public:
    struct ResultSet {
        std::vector<qsrv::Column> columns;
        std::vector<qsrv::Row> rows;
    };

    // Setup runs as one && chain, so the first failing step ends it and leaves its text in
    // setupError. Master has to be attached before anything can be created in it, and each schema
    // gets its catalog tables before its system objects. The SQLite schema main is installed under
    // the database name sales.
    FakeProcContext() {
        sqlite3* raw = nullptr;
        sqlite3_open(":memory:", &raw);
        db_.reset(raw);
        // The callback holds this and copies processList each time it is asked, so a test may fill
        // the list after construction. The object must therefore stay at the same address while
        // its connection is in use.
        qsrv::system::registerConnection(raw, [this] { return processList; });
        std::string error;
        ok = qsrv::system::execute(raw, "attach ':memory:' as master", error) &&
             createCatalog("master", error) &&
             qsrv::system::installSystemObjects(raw, "master", "master", true, error) &&
             createCatalog("main", error) &&
             qsrv::system::installSystemObjects(raw, "main", "sales", false, error) &&
             qsrv::system::recordDatabase(raw, "master", "master", 1, error) &&
             qsrv::system::recordDatabase(raw, "master", "sales", 5, error);
        setupError = error;
    }

    bool ok = false;
    std::string setupError;
    // Only the name reported to procedures. Changing it does not switch the connection's schema.
    std::string database = "sales";
    qsrv::SessionInfo info = [] {
        qsrv::SessionInfo i;
        i.spid = 11;
        i.login = "sa";
        i.hostName = "ws1";
        i.appName = "tests";
        return i;
    }();
    std::vector<qsrv::system::ProcessInfo> processList;
    std::vector<qsrv::system::ProcArgument> args;
    std::map<std::string, std::string> logins{{"sa", "secret"}};

    std::vector<ResultSet> results;
    std::vector<qsrv::Message> messages;

    // Calls a procedure by name with positional arguments.
    int call(const std::string& name, std::vector<qsrv::Value> positional = {}) {
        args.clear();
        for (auto& v : positional) args.push_back({"", std::move(v), {}, false});
        return callWithArgs(name);
    }
    // For arguments that call() cannot express, fill args first and then use this directly.
    // Earlier results and messages are dropped, so a test sees those of the last call alone. An
    // unknown name returns -999 without running anything.
    int callWithArgs(const std::string& name) {
        results.clear();
        messages.clear();
        const auto* proc = qsrv::system::findSystemProcedure(name);
        if (!proc) return -999;
        return (*proc)(*this);
    }
    // Runs SQL straight on the connection, for preparing or changing data. lastError is written on
    // failure only, so after a success it may still hold the text of an earlier failure.
    bool exec(const std::string& sql) {
        std::string error;
        bool done = qsrv::system::execute(db_.get(), sql, error);
        if (!done) lastError = error;
        return done;
    }
    std::string lastError;

    // ProcContext
    const std::vector<qsrv::system::ProcArgument>& arguments() const override { return args; }
    // Output values are discarded, so a test cannot observe them through this class.
    void setOutput(std::string_view, const qsrv::Value&) override {}
    std::string currentDatabase() const override { return database; }
    sqlite3* connection() override { return db_.get(); }
    // Translates a database name, in any letter case, to the SQLite schema that holds it: "SALES"
    // gives main. Any other name gives nullopt.
    std::optional<std::string> schemaOf(std::string_view db) const override {
        if (qsrv::equalsNoCase(db, "master")) return std::string("master");
        if (qsrv::equalsNoCase(db, "sales")) return std::string("main");
        return std::nullopt;
    }
    bool executeBatch(std::string_view) override { return false; }
    bool streamQuery(std::string_view sql, const std::vector<qsrv::Value>& params,
                     const std::vector<qsrv::Column>& cols) override {
        qsrv::system::Query q(db_.get(), sql);
        // SQLite numbers parameters from 1 but result columns from 0, hence the i + 1 here and the
        // plain i when values are read.
        for (size_t i = 0; i < params.size(); ++i) q.bind(static_cast<int>(i + 1), params[i]);
        ResultSet rs{cols, {}};
        while (q.step()) {
            qsrv::Row r;
            for (size_t i = 0; i < cols.size(); ++i) r.push_back(q.value(static_cast<int>(i)));
            rs.rows.push_back(std::move(r));
        }
        // The loop also ends when a step fails, so the query's state is checked before the rows
        // are kept. On failure the rows gathered so far are lost with rs, and an error message is
        // recorded in their place.
        if (!q.ok() || q.failed()) {
            messages.push_back(errorMessage(1, q.error()));
            return false;
        }
        results.push_back(std::move(rs));
        return true;
    }
    qsrv::ResultSink& sink() override { return *this; }
    void message(const qsrv::Message& m) override { messages.push_back(m); }
    bool cancelled() const override { return false; }
    // Returns column names in key order, not table order: if keyno 1 points to colid 3 and keyno 2
    // to colid 1, the third column's name comes first. The table names carry no schema, and SQLite
    // searches main before attached databases, so the keys are those of sales.
    std::vector<std::string> indexKeys(std::string_view, int64_t tableId, int indid) override {
        std::vector<std::string> keys;
        qsrv::system::Query q(db_.get(),
                              "select c.name from sysindexkeys k join syscolumns c on c.id = "
                              "k.id and c.colid = k.colid where k.id = ?1 and k.indid = ?2 "
                              "order by k.keyno");
        q.bind(1, tableId).bind(2, int64_t{indid});
        while (q.step()) keys.push_back(q.text(0));
        return keys;
    }
    const qsrv::SessionInfo& session() const override { return info; }
    std::string userName() const override { return "dbo"; }
    std::vector<qsrv::system::ProcessInfo> processes() const override { return processList; }
    const std::string& serverName() const override { return server_; }
    // Scans the whole map because its own lookup is case-sensitive, while login names are compared
    // here without regard to case.
    bool loginExists(std::string_view login) const override {
        for (const auto& [name, pw] : logins)
            if (qsrv::equalsNoCase(name, login)) return true;
        return false;
    }
    bool addLogin(const std::string& login, const std::string& password, const std::string&,
                  qsrv::Message&) override {
        logins[login] = password;
        return true;
    }
    bool changePassword(const std::string& login, const std::optional<std::string>& oldPassword,
                        const std::string& newPassword, qsrv::Message& error) override {
        // Without an old password the comparison is skipped and the new one is simply stored. A
        // wrong old password leaves the stored one unchanged.
        if (oldPassword && logins[login] != *oldPassword) {
            error = errorMessage(15211, "Old (current) password incorrect");
            return false;
        }
        logins[login] = newPassword;
        return true;
    }

    // ResultSink
    void columns(const std::vector<qsrv::Column>& cols,
                 const std::vector<qsrv::ComputeInfo>&) override {
        // Opens a new result set that later row() calls append to. A row sent before any columns()
        // call would reach back() on an empty vector, which is undefined.
        results.push_back({cols, {}});
    }
    void row(const qsrv::Row& values) override { results.back().rows.push_back(values); }

private:
    // The engine's core catalog tables, with the columns the procedures read.
    bool createCatalog(const std::string& schema, std::string& error) {
        // Prefixes each table name, so the same statements create master.sysobjects on one call
        // and main.sysobjects on the other. In sysobjects and sysidentity the id is the primary
        // key and cannot repeat; the other tables accept several rows per id, such as one per
        // column.
        const std::string s = schema + ".";
        return qsrv::system::execute(
            db_.get(),
            "create table " + s +
                "sysobjects (name TEXT, id INTEGER PRIMARY KEY, uid INTEGER, type TEXT, "
                "userstat INTEGER, sysstat INTEGER, indexdel INTEGER, schema_ver INTEGER, "
                "refdate INTEGER, crdate INTEGER, version INTEGER, deltrig INTEGER, instrig "
                "INTEGER, updtrig INTEGER, seltrig INTEGER, category INTEGER, cache INTEGER, "
                "parent_obj INTEGER);"
                "create table " +
                s +
                "syscolumns (id INTEGER, number INTEGER, colid INTEGER, status INTEGER, type "
                "INTEGER, length INTEGER, offset INTEGER, usertype INTEGER, cdefault INTEGER, "
                "domain INTEGER, name TEXT, printfmt TEXT, prec INTEGER, scale INTEGER);"
                "create table " +
                s +
                "sysindexes (name TEXT, id INTEGER, indid INTEGER, status INTEGER, keycnt "
                "INTEGER, rows INTEGER, dpages INTEGER);"
                "create table " +
                s + "sysindexkeys (id INTEGER, indid INTEGER, keyno INTEGER, colid INTEGER);" +
                "create table " + s +
                "syscomments (id INTEGER, number INTEGER, colid INTEGER, texttype INTEGER, "
                "language INTEGER, text TEXT);"
                "create table " +
                s +
                "sysidentity (id INTEGER PRIMARY KEY, seed INTEGER, increment INTEGER, last "
                "INTEGER);",
            error);
    }
    static qsrv::Message errorMessage(int number, std::string text) {
        qsrv::Message m;
        m.number = number;
        m.severity = 16;
        m.text = std::move(text);
        return m;
    }
    // sqlite3_close refuses to close a connection that still has unfinished statements, so queries
    // on it must be gone before this object is destroyed.
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    // Members are destroyed in reverse order, so the connection closes while processList, which
    // its registered callback reads, still exists.
    std::unique_ptr<sqlite3, Closer> db_;
    std::string server_ = "TESTSRV";
};

#include <cstdio>

#include "proc_support.h"
#include "procedures.h"

namespace qsrv::system {

namespace {

std::string sizeText(ProcContext& ctx, const std::string& schema) {
    double bytes = 0;
    Query pages(ctx.connection(), "pragma " + quoteIdent(schema) + ".page_count");
    Query size(ctx.connection(), "pragma " + quoteIdent(schema) + ".page_size");
    if (pages.step() && size.step())
        bytes = static_cast<double>(pages.integer(0)) * static_cast<double>(size.integer(0));
    // At least one 2 KB page per megabyte's worth keeps small databases readable.
    double mb = std::max(bytes / (1024.0 * 1024.0), 0.01);
    char buf[32];
    // Ten places for the number and three for " MB" make 13 characters, the width of the db_size
    // column.
    std::snprintf(buf, sizeof buf, "%10.2f MB", mb);
    return buf;
}

std::string createdText(int64_t ticks) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = 0, m = 0, d = 0;
    // The month comes back as 1 to 12, hence the m - 1 when it picks a name.
    civilFromDays(fromStorageTicks(ticks).days, y, m, d);
    char buf[16];
    // The day is padded with a space, so the text has a fixed 11 characters for the char column:
    // "Mar  5 2024".
    std::snprintf(buf, sizeof buf, "%s %2d %04d", kMonths[m - 1], d, y);
    return buf;
}

}  // namespace

int spHelpDb(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_helpdb";
    ProcArgs args(ctx, proc, {"@dbname"});
    if (!args.ok()) return 1;
    auto dbname = args.text("@dbname");
    auto master = ctx.schemaOf("master");
    if (!master) return 1;
    std::vector<Row> rows;
    std::string foundName, foundSize;
    Query q(ctx.connection(), "select name, dbid, crdate from " + quoteIdent(*master) +
                                  ".sysdatabases order by name collate nocase");
    while (q.step()) {
        std::string name = q.text(0);
        // Filtered here and not in the SQL, so names compare by the same equalsNoCase as
        // elsewhere.
        if (dbname && !equalsNoCase(*dbname, name)) continue;
        auto schema = ctx.schemaOf(name);
        std::string size = schema ? sizeText(ctx, *schema) : std::string("       0.00 MB");
        std::string status =
            equalsNoCase(name, "master") ? "trunc. log on chkpt." : "no options set";
        rows.push_back(
            {name, size, std::string("sa"), q.integer(1), createdText(q.integer(2)), status});
        // Kept for the second result set, which is sent only when one database was asked for.
        // Without @dbname they end up holding the last row and go unused.
        foundName = name;
        foundSize = size;
    }
    // Having no rows is an error only when a name was given; a plain listing may be empty.
    if (dbname && rows.empty()) {
        sendError(ctx, 15010, 16,
                  "The database '" + *dbname +
                      "' does not exist. Use sp_helpdb to show available databases.",
                  proc);
        return 1;
    }
    sendFitted(
        ctx,
        {varcharCol("name", 24, false), varcharCol("db_size", 13), varcharCol("owner", 24),
         smallintCol("dbid", false), charCol("created", 11, false), varcharCol("status", 255)},
        rows);
    if (dbname)
        sendFitted(ctx,
                   {varcharCol("device_fragments", 30, false), varcharCol("size", 13, false),
                    varcharCol("usage", 20, false)},
                   {{std::string(equalsNoCase(foundName, "master") ? "master" : "data"), foundSize,
                     std::string("data and log")}});
    return 0;
}

int spServerInfo(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_server_info";
    ProcArgs args(ctx, proc, {"@attribute_id"});
    if (!args.ok()) return 1;
    auto master = ctx.schemaOf("master");
    if (!master) return 1;
    auto id = args.text("@attribute_id");
    // The value and the where clause are added together, so ?1 appears in the SQL only when there
    // is something to bind to it. The text goes through atoll, which reads leading digits and
    // gives 0 for text that does not start with a number.
    std::vector<Value> params;
    std::string where;
    if (id) {
        params.emplace_back(std::in_place_type<int64_t>, std::atoll(id->c_str()));
        where = " where attribute_id = ?1";
    }
    return ctx.streamQuery("select attribute_id, attribute_name, attribute_value from " +
                               quoteIdent(*master) + ".spt_server_info" + where +
                               " order by attribute_id",
                           params,
                           {intCol("attribute_id", false), varcharCol("attribute_name", 60, false),
                            varcharCol("attribute_value", 255)})
               ? 0
               : 1;
}

int spWho(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_who";
    ProcArgs args(ctx, proc, {"@loginame"});
    if (!args.ok()) return 1;
    auto filter = args.text("@loginame");
    // An argument of digits only is taken as a spid, so a login with such a name cannot be asked
    // for by name. Anything else, an empty string included, is taken as a login.
    bool bySpid =
        filter && !filter->empty() && filter->find_first_not_of("0123456789") == std::string::npos;
    auto processes = ctx.processes();
    if (filter && !bySpid) {
        // A login passes if the store knows it or if a process is running under it. A known login
        // with no process gives an empty list, and so does a spid that is not in use; only an
        // unknown login is an error.
        bool known = ctx.loginExists(*filter);
        for (const auto& p : processes) known = known || equalsNoCase(p.info.login, *filter);
        if (!known) {
            sendError(ctx, 15007, 16, "The login '" + *filter + "' does not exist.", proc);
            return 1;
        }
    }
    std::vector<Row> rows;
    // Sorted here, so the output does not depend on the order in which the context lists its
    // processes.
    std::sort(processes.begin(), processes.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.info.spid < b.info.spid; });
    for (const auto& p : processes) {
        // Compared as text, so "7" finds spid 7 but "07" does not.
        if (filter && bySpid && std::to_string(p.info.spid) != *filter) continue;
        if (filter && !bySpid && !equalsNoCase(p.info.login, *filter)) continue;
        // Right-aligned in five places below: 12 becomes three spaces and "12". The std::min keeps
        // the unsigned subtraction from wrapping round when the number has more than five digits.
        std::string blk = std::to_string(p.blockedBy);
        rows.push_back({int64_t{p.info.spid},
                        padRight(p.status.empty() ? "sleeping" : p.status, 10), p.info.login,
                        padRight(p.info.hostName, 10),
                        std::string(5 - std::min<size_t>(5, blk.size()), ' ') + blk, p.database,
                        padRight(p.command.empty() ? "AWAITING COMMAND" : p.command, 16)});
    }
    sendFitted(ctx,
               {smallintCol("spid", false), charCol("status", 10, false),
                varcharCol("loginame", 30), charCol("hostname", 10, false),
                charCol("blk", 5, false), varcharCol("dbname", 30), charCol("cmd", 16, false)},
               rows);
    return 0;
}

}  // namespace qsrv::system

/*
 * Reads quillon-cli's arguments from left to right into a CliOptions and gives back either that or
 * the first error found. Options with a value take the next argument, plain switches are looked up
 * in a table of QueryOptions members, and what is left is the script file. Rules that join several
 * options are checked after the loop, since options may come in any order.
 */
#include "cli/cli_options.h"

namespace {

// A switch without a value and the QueryOptions member it sets to true; a new switch of this kind
// needs a row in kFlags and its text in CliUsage.
struct Flag {
    const char* name;
    bool QueryOptions::*field;
};

constexpr Flag kFlags[] = {
    {"--right-align", &QueryOptions::RightAlign},   {"--nocount", &QueryOptions::NoCount},
    {"--noexec", &QueryOptions::NoExecute},         {"--parseonly", &QueryOptions::ParseQuery},
    {"--showplan", &QueryOptions::QueryPlan},       {"--stat-time", &QueryOptions::StatTime},
    {"--stat-io", &QueryOptions::StatIO},           {"--abort-arith", &QueryOptions::AbortArith},
    {"--ignore-arith", &QueryOptions::IgnoreArith},
};

CliParse Fail(QString error) {
    CliParse p;
    p.error = std::move(error);
    return p;
}

}  // namespace

QString CliUsage() {
    return QStringLiteral(
        "usage: quillon-cli -S SERVER [-U LOGIN | -E] [-d DATABASE] [-i FILE] [-o FILE] "
        "[options] [FILE]\n"
        "  -l SECONDS  login timeout (default 30, 0: none)   -t SECONDS  query timeout "
        "(default none)\n"
        "  --encoding NAME  of the script (default UTF-8, or UTF-16 with a byte order mark)\n"
        "options: --format column|comma|tab|TEXT, --no-header, --right-align, --nocount,\n"
        "         --noexec, --parseonly, --showplan, --stat-time, --stat-io, --abort-arith,\n"
        "         --ignore-arith, --rowcount N\n"
        "The password comes from QUILLON_PASSWORD or is asked for on the terminal.\n");
}

CliParse ParseCliArguments(const QStringList& arguments) {
    CliParse result;
    CliOptions& o = result.options;
    QString positional;
    // Kept apart from o.login because -U "" is accepted: an empty name still counts as a given
    // login.
    bool haveLogin = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument whatever it looks like and moves i past it: "-d -o" makes "-o"
        // the database. At the end of the list it returns false and leaves out alone.
        auto value = [&](QString& out) -> bool {
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        // Returns at once, so later arguments are not checked and no server is needed; an error
        // further left has already been reported.
        if (a == "-h" || a == "--help") {
            result.help = true;
            result.ok = true;
            return result;
        }
        if (a == "-S") {
            if (!value(o.server) || o.server.isEmpty()) return Fail("-S needs a server");
        } else if (a == "-U") {
            if (!value(o.login)) return Fail("-U needs a login name");
            haveLogin = true;
        } else if (a == "-E") {
            o.trusted = true;
        } else if (a == "-d") {
            if (!value(o.database) || o.database.isEmpty()) return Fail("-d needs a database");
        } else if (a == "-i") {
            if (!value(o.inputFile) || o.inputFile.isEmpty()) return Fail("-i needs a file");
        } else if (a == "-o") {
            if (!value(o.outputFile) || o.outputFile.isEmpty()) return Fail("-o needs a file");
        } else if (a == "--format") {
            QString f;
            if (!value(f)) return Fail("--format needs column, comma, tab or a delimiter");
            // The limit counts UTF-8 bytes, not characters; the words column, comma and tab pass
            // through here as plain text.
            QByteArray bytes = f.toUtf8();
            if (bytes.isEmpty() ||
                static_cast<std::size_t>(bytes.size()) > OutputFormat::kMaxDelimiter)
                return Fail(QStringLiteral("--format: a delimiter has 1 to %1 bytes")
                                .arg(OutputFormat::kMaxDelimiter));
            o.query.Delimiter = bytes.toStdString();
        } else if (a == "-l" || a == "-t") {
            QString n;
            bool ok = false;
            // A missing value leaves ok false, so it fails like "abc" or a number too big for int.
            int seconds = value(n) ? n.toInt(&ok) : 0;
            if (!ok || seconds < 0) return Fail(a + " needs a number of seconds, 0 or more");
            (a == "-l" ? o.loginTimeout : o.queryTimeout) = seconds;
        } else if (a == "--encoding") {
            if (!value(o.encoding) || o.encoding.isEmpty()) return Fail("--encoding needs a name");
        } else if (a == "--no-header") {
            o.query.Header = false;
        } else if (a == "--rowcount") {
            QString n;
            bool ok = false;
            int rows = value(n) ? n.toInt(&ok) : 0;
            if (!ok || rows < 0) return Fail("--rowcount needs a whole number, 0 or more");
            o.query.RowCount = rows;
        } else if (a.startsWith('-') && a.size() > 1) {
            // A lone "-" does not get here; it becomes the script name, which ReadScript takes as
            // standard input.
            bool known = false;
            for (const auto& flag : kFlags) {
                if (a == QLatin1String(flag.name)) {
                    o.query.*flag.field = true;
                    known = true;
                }
            }
            if (!known) return Fail("unknown option " + a);
        } else {
            if (!positional.isEmpty()) return Fail("more than one script file");
            positional = a;
        }
    }
    if (o.server.isEmpty()) return Fail("-S SERVER is required");
    if (o.trusted && haveLogin) return Fail("-U and -E exclude each other");
    if (!o.trusted && !haveLogin) return Fail("-U LOGIN or -E is required");
    // -i wins over a file named without an option.
    if (o.inputFile.isEmpty()) o.inputFile = positional;
    result.ok = true;
    return result;
}

/*
 * Builds the help text for one procedure call and sends it as a single result set. The argument is
 * brought to one spelling and looked up in helpTopics(), first as a whole and then by its first
 * word. A missing or blank argument lists the keywords, and an unknown one sends an error and
 * returns 1.
 */
#include "helpsql_topics.h"
#include "proc_support.h"
#include "procedures.h"
#include "text_case.h"

namespace qsrv::system {

namespace {

// Inner runs of blanks become one space, outer ones vanish and letters go to upper case: "
// create\t table " gives "CREATE TABLE".
std::string normalised(std::string_view s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += upperAscii(c);
    }
    return out;
}

void addLines(std::vector<Row>& rows, std::string_view text) {
    size_t start = 0;
    // With <=, an empty text or one ending in a newline still yields a last empty row.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        rows.push_back({std::string(text.substr(start, end - start))});
        start = end + 1;
    }
}

}  // namespace

int spHelpSql(ProcContext& ctx) {
    constexpr std::string_view proc = "sp_helpsql";
    ProcArgs args(ctx, proc, {"@helponname"});
    if (!args.ok()) return 1;
    auto topic = args.text("@helponname");
    std::vector<Row> rows;
    if (!topic || normalised(*topic).empty()) {
        rows.push_back(
            {std::string("sp_helpsql 'keyword' shows the syntax of a keyword. Keywords:")});
        for (const auto& t : helpTopics()) rows.push_back({"    " + std::string(t.keyword)});
    } else {
        const std::string want = normalised(*topic);
        // The whole text first ("CREATE TABLE"), then its first word ("SELECT * ...").
        const HelpTopic* hit = nullptr;
        for (const auto& t : helpTopics())
            if (t.keyword == want) hit = &t;
        if (!hit) {
            // For "select * from t" this is SELECT. One-word topics are tried before longer ones
            // that start with the same word.
            std::string first = want.substr(0, want.find(' '));
            for (const auto& t : helpTopics())
                if (!hit && t.keyword.substr(0, t.keyword.find(' ')) == first &&
                    t.keyword.find(' ') == std::string_view::npos)
                    hit = &t;
            for (const auto& t : helpTopics())
                if (!hit && t.keyword.substr(0, t.keyword.find(' ')) == first) hit = &t;
        }
        if (!hit) {
            sendError(ctx, 17911, 16, "No help is available for '" + *topic + "'.", proc);
            return 1;
        }
        addLines(rows, hit->text);
    }
    sendFitted(ctx, {varcharCol("helptext", 80, false)}, rows);
    return 0;
}

}  // namespace qsrv::system

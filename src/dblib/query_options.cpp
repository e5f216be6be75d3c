#include "dblib/query_options.h"

#include <array>
#include <utility>

#include "base/settings.h"
#include "dblib/batch.h"
#include "dblib/dblib.h"

namespace {

struct FlagOption {
    bool QueryOptions::*flag;
    dblib::Option option;
    const char* value;
};

// The eight flags that are server options, in field order.
constexpr std::array<FlagOption, 8> kServerFlags{{
    {&QueryOptions::AbortArith, dblib::Option::AbortArith, ""},
    {&QueryOptions::IgnoreArith, dblib::Option::IgnoreArith, ""},
    {&QueryOptions::NoCount, dblib::Option::NoCount, ""},
    {&QueryOptions::NoExecute, dblib::Option::NoExecute, ""},
    {&QueryOptions::ParseQuery, dblib::Option::ParseOnly, ""},
    {&QueryOptions::QueryPlan, dblib::Option::ShowPlan, ""},
    {&QueryOptions::StatTime, dblib::Option::Statistics, "time"},
    {&QueryOptions::StatIO, dblib::Option::Statistics, "io"},
}};

struct StoredFlag {
    const char* name;
    bool QueryOptions::*flag;
};

constexpr std::array<StoredFlag, 12> kStoredFlags{{
    {"AbortArith", &QueryOptions::AbortArith},
    {"IgnoreArith", &QueryOptions::IgnoreArith},
    {"NoCount", &QueryOptions::NoCount},
    {"NoExecute", &QueryOptions::NoExecute},
    {"ParseQuery", &QueryOptions::ParseQuery},
    {"QueryPlan", &QueryOptions::QueryPlan},
    {"StatTime", &QueryOptions::StatTime},
    {"StatIO", &QueryOptions::StatIO},
    {"RightAlign", &QueryOptions::RightAlign},
    {"Verbose", &QueryOptions::Verbose},
    {"Header", &QueryOptions::Header},
    {"OutputQuery", &QueryOptions::OutputQuery},
}};

void Flush(Connection connection) {
    if (ExecuteBatch(connection, std::vector<std::string>{"select 'Garbage'"}) != 1) return;
    QStringList discard;
    OutputFormat quiet;
    FetchResult(connection, &discard, quiet, nullptr);
}

std::string_view CutUtf8(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

void QueryOptions::SetDelimiter(std::string_view text) {
    Delimiter = std::string(CutUtf8(text, kMaxDelimiter));
}

QueryOptions LoadQueryOptions() {
    QueryOptions options;
    for (const auto& stored : kStoredFlags) {
        QString fallback = (options.*stored.flag) ? QStringLiteral("1") : QStringLiteral("0");
        options.*stored.flag = ReadSetting(QString::fromLatin1(stored.name), fallback) == "1";
    }
    bool ok = false;
    int rows = ReadSetting(QStringLiteral("RowCount"), QStringLiteral("0")).trimmed().toInt(&ok);
    options.RowCount = ok ? rows : 0;
    options.SetDelimiter(
        ReadSetting(QStringLiteral("Delimiter"), QString::fromLatin1(settings::kDefaultDelimiter))
            .toStdString());
    return options;
}

void SaveQueryOptions(const QueryOptions& options) {
    for (const auto& stored : kStoredFlags)
        WriteSetting(QString::fromLatin1(stored.name),
                     (options.*stored.flag) ? QStringLiteral("1") : QStringLiteral("0"));
    WriteSetting(QStringLiteral("RowCount"), QString::number(options.RowCount));
    WriteSetting(QStringLiteral("Delimiter"), QString::fromStdString(options.Delimiter));
}

OutputFormat MakeOutputFormat(const QueryOptions& options) {
    OutputFormat format;
    format.RowCount = options.RowCount;
    format.ShowCounts = !options.NoCount;
    format.Header = options.Header;
    format.RightAlign = options.RightAlign;
    format.SetDelimiter(options.Delimiter);
    return format;
}

void ApplyQueryOptions(Connection connection, const QueryOptions& options) {
    for (const auto& f : kServerFlags)
        if (options.*f.flag) dblib::SetOption(connection, f.option, f.value);
    std::string rows = std::to_string(options.RowCount);
    dblib::SetOption(connection, dblib::Option::RowCount, rows.c_str());
    Flush(connection);
}

void ClearQueryOptions(Connection connection, const QueryOptions& options) {
    for (const auto& f : kServerFlags)
        if (!(options.*f.flag)) dblib::ClearOption(connection, f.option, f.value);
    Flush(connection);
}

#pragma once

#include <span>
#include <string_view>

// Syntax help for T-SQL keywords, shown by sp_helpsql: our own short summaries.
namespace qsrv::system {

struct HelpTopic {
    std::string_view keyword;  // upper case; several words for compound statements
    std::string_view text;     // lines separated by '\n'
};

std::span<const HelpTopic> helpTopics();

}  // namespace qsrv::system

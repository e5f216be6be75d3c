#pragma once

#include <QString>
#include <chrono>

// Texts that the query window shows or sends, kept apart from the widgets.
namespace querytext {

// "Query - server\database\user".
QString Caption(const QString& server, const QString& database, const QString& user);
// "Line 1, Pos 0" for the first character: line from 0, column from 0.
QString CaretPosition(int line, int column);
// "12,345 rows, 0.84 s" after a run.
QString RunSummary(long rows, std::chrono::milliseconds elapsed);
// The help statements with the selection as a quoted literal:
// exec sp_helpsql 'it''s', exec sp_help 'dbo.orders'.
QString KeywordHelp(const QString& selection);
QString ObjectHelp(const QString& selection);
// The editor's font size from its stored text; anything but a positive whole number gives 10.
int FontSize(const QString& stored);

}  // namespace querytext

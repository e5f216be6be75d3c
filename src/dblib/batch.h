#pragma once

#include <QStringList>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "dblib/connection.h"
#include "dblib/output_format.h"

inline constexpr std::string_view kNoDataNotice =
    "This command did not return data, and it did not return any rows";

// Where FetchResult hands its lines when it writes to a window: each call returns only
// after the line was taken. A text may hold line breaks; it then stands for that many lines.
class ResultLineTarget {
public:
    virtual ~ResultLineTarget() = default;
    // onlyWhenEmpty: the no-data notice, to be added only when nothing is shown yet.
    virtual void OnResultLine(std::string_view text, bool onlyWhenEmpty) = 0;
    // At the end of each result set (after its count lines): how many regular rows it had.
    // A window hands over what it holds here, before the next result is waited for.
    virtual void OnResultSetEnd(long rows) { (void)rows; }
};

// Cancels what is pending (up to 26 dbcancel calls; "Process is dead" when the connection
// is gone), puts each line followed by "\n" into the command buffer and executes it.
// Returns 1 when the server accepted and executed the batch, 0 otherwise.
int ExecuteBatch(Connection connection, const std::vector<std::string>& lines);
int ExecuteBatch(Connection connection, const QStringList& lines);

// How FetchResult starts: right after ExecuteBatch returned 1, or after it returned 0 because
// the batch's first statement failed and the server may have gone on with the rest.
enum class FetchStart { AfterExecute, AfterFailedExecute };

// Reads every result of the batch just executed into sList or, when given, win. A statement
// that fails (the server reported an error for it) ends only itself: reading goes on with the
// rest of the batch, as the server does. stop (may be null) is polled between result sets
// and rows; when it is seen set during the rows, the rest of the batch is cancelled on this
// thread. Returns true when all results were read or reading stopped on request, false when
// DB-Library failed. AfterFailedExecute: false exactly when nothing followed the failure (the
// server refused the batch as a whole, or its only statement failed); nothing is read then.
bool FetchResult(Connection connection, QStringList* sList, const OutputFormat& format,
                 ResultLineTarget* win, const std::atomic<bool>* stop = nullptr,
                 FetchStart start = FetchStart::AfterExecute);

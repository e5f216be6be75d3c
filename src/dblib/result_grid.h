#pragma once

#include <QString>

#include "dblib/connection.h"
#include "dblib/output_format.h"

// A table of text cells that results can be shown in; the widget that implements it
// belongs to the desktop program (tests use a plain model).
class GridModel {
public:
    virtual ~GridModel() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual void SetRowCount(int rows) = 0;
    virtual void SetColumnCount(int columns) = 0;
    virtual void SetCell(int column, int row, const QString& text) = 0;
    virtual void SetColumnWidth(int column, int pixels) = 0;
};

// One character (code 156) that separates the fields of a row meant for a grid.
QString GridDelimiter();

// Runs text (split at its line breaks, sent as one batch) and shows its results in grid:
// row 0 holds the titles, data from row 1. rowLimit 0 means no limit; any limit is lifted
// again afterwards, also when the batch is rejected.
void RunQueryToGrid(Connection connection, const QString& text, GridModel& grid, int rowLimit,
                    bool quiet);
// True when all results were read, false when dbresults failed.
bool FetchToGrid(Connection connection, GridModel& grid, const OutputFormat& format);
// Empties every cell the grid has now.
void ClearGrid(GridModel& grid);

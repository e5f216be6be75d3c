#pragma once

// The current result set of a connection as the formatting reads it: column
// descriptions, the current regular row and the current compute row. Columns and
// compute columns count from 1, as in DB-Library.
class ResultView {
public:
    virtual ~ResultView() = default;

    virtual int NumCols() = 0;
    virtual const char* ColName(int col) = 0;  // null when the column has no name
    virtual int ColType(int col) = 0;
    virtual int ColLen(int col) = 0;  // character columns: declared length in characters
    // Precision and scale of decimal and numeric; false when the library fails.
    virtual bool ColPrecision(int col, int& precision, int& scale) = 0;
    virtual const unsigned char* ColData(int col) = 0;  // null for NULL
    virtual int ColDataLen(int col) = 0;

    virtual int NumAlts(int computeId) = 0;
    virtual int AltColId(int computeId, int col) = 0;
    virtual int AltType(int computeId, int col) = 0;
    virtual int AltLen(int computeId, int col) = 0;
    virtual int AltOp(int computeId, int col) = 0;
    virtual bool AltPrecision(int computeId, int col, int& precision, int& scale) = 0;
    virtual const unsigned char* AltData(int computeId, int col) = 0;
    virtual int AltDataLen(int computeId, int col) = 0;
};

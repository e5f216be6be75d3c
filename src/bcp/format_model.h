#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "dblib/connection.h"

// The column format model of a bulk copy: the wizard's format grid and the state around it.
// Every cell holds text; numbers are read only when the formats are sent.

inline const QString kFormatCustom = QStringLiteral("Custom");
inline const QString kFormatNative = QStringLiteral("Native");
inline const QString kFormatCharacter = QStringLiteral("Character");

enum FormatColumn { ColName = 0, ColDataType, ColPrefix, ColLength, ColTerm, ColSeq };

// The host data types offered for a row, in the order the drop-down shows them.
const QStringList& BcpDataTypeNames();

// Row 0 is the header; rows 1..n describe the host fields.
class FormatGrid {
public:
    static constexpr int kColumns = 6;
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowCount(int rows);
    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // ClearGrid: every cell of the grid, at its current size, becomes empty.
    void Clear();

private:
    QList<std::array<QString, kColumns>> rows_;
};

struct FormatModel {
    FormatGrid grid;
    std::int32_t ColumnCount = 0;
    bool WriteFormatFile = false;
    QString format = kFormatCustom;  // the format combo's text
    QString formatFile = QStringLiteral("bcp.fmt");
    // "Custom" from an edited grid rather than a format file, also for a copy in.
    bool gridReady = false;
};

// Widths of the six grid columns for a grid `gridWidth` pixels wide (formWidth - 20 while the
// grid has no width yet).
std::array<int, FormatGrid::kColumns> FormatColumnWidths(int gridWidth, int formWidth);

// InitFormatGrid: 6 columns, 10 rows, the header texts in row 0.
void InitFormatGrid(FormatGrid& grid);
// Fills the grid from the table's columns (GetTableColumns on the connection); false when they
// cannot be read (the server's error has been shown).
bool FillFormatGrid(FormatModel& model, Connection connection, const QString& tableName);
std::int32_t DefaultPrefixLength(int typeToken);
// Rewrites the rows for the "Character" format.
void SetCharacterFormat(FormatModel& model);
// The bytes of a "Term." cell: \t, \n, \n\r and \r\n translated, blank = none, else as typed.
QByteArray TerminatorBytes(const QString& cell);
// An optionally signed decimal whole number, or `fallback`.
std::int64_t WholeNumber(const QString& text, std::int64_t fallback);
// Sends the rows as column formats (and writes the format file when WriteFormatFile is set).
bool BuildColumnFormats(FormatModel& model, Connection connection);
// Prepares the column formats for a direction (DB_IN or DB_OUT) and the chosen format.
bool SetupFormat(FormatModel& model, Connection connection, int direction);

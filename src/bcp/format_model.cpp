/*
 * Keeps the host fields of a bulk copy as a grid of text cells and turns its rows into bcp_colfmt
 * calls. SetupFormat chooses the route: the native format sends nothing, the character format
 * rewrites the grid before sending it, and the custom format uses either the grid or a format
 * file. FillFormatGrid loads the grid from the table and sets ColumnCount, which decides how many
 * rows SetCharacterFormat and BuildColumnFormats go through.
 */
#include "bcp/format_model.h"

#include <QFileInfo>

#include "base/message_boxes.h"
#include "dblib/bulk_copy.h"
#include "dblib/metadata.h"

const QStringList& BcpDataTypeNames() {
    static const QStringList names = {"char",     "text",       "int",     "smallint",
                                      "tinyint",  "float",      "money",   "bit",
                                      "datetime", "binary",     "image",   "smalldatetime",
                                      "real",     "smallmoney", "numeric", "decimal"};
    return names;
}

// Rows are added and removed at the end, so the cells of the remaining rows keep their text. A
// negative count changes nothing.
void FormatGrid::SetRowCount(int rows) {
    while (RowCount() < rows) rows_.append(std::array<QString, kColumns>{});
    while (RowCount() > rows && rows >= 0) rows_.removeLast();
}

QString FormatGrid::Cell(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumns) return {};
    return rows_[row][static_cast<std::size_t>(column)];
}

void FormatGrid::SetCell(int row, int column, const QString& text) {
    if (row < 0 || column < 0 || column >= kColumns) return;
    // Writing below the last row grows the grid, while reading there through Cell just gives an
    // empty text.
    if (row >= RowCount()) SetRowCount(row + 1);
    rows_[row][static_cast<std::size_t>(column)] = text;
}

void FormatGrid::Clear() {
    for (auto& row : rows_)
        for (QString& cell : row) cell.clear();
}

// The shares add up to 0.93, so some width stays free: 500 pixels give 100, 135, 60, 60, 60 and
// 50.
std::array<int, FormatGrid::kColumns> FormatColumnWidths(int gridWidth, int formWidth) {
    const double w = gridWidth == 0 ? formWidth - 20 : gridWidth;
    return {static_cast<int>(w * 0.2),  static_cast<int>(w * 0.27), static_cast<int>(w * 0.12),
            static_cast<int>(w * 0.12), static_cast<int>(w * 0.12), static_cast<int>(w * 0.1)};
}

void InitFormatGrid(FormatGrid& grid) {
    grid.SetRowCount(10);
    const char* headers[] = {"Column Name", "Data Type", "Prefix", "Length", "Term.", "Seq."};
    for (int c = 0; c < FormatGrid::kColumns; ++c)
        grid.SetCell(0, c, QString::fromLatin1(headers[c]));
}

bool FillFormatGrid(FormatModel& model, Connection connection, const QString& tableName) {
    // Clear empties the header row as well, so InitFormatGrid has to follow it to write the header
    // texts back.
    model.grid.Clear();
    InitFormatGrid(model.grid);
    QList<ColumnDesc> columns;
    if (!GetTableColumns(connection, tableName, &columns, false)) return false;
    model.ColumnCount = static_cast<std::int32_t>(columns.size());
    for (int i = 1; i <= columns.size(); ++i) {
        // Grid rows count from 1 because of the header, the list from 0: row 1 shows columns[0].
        const ColumnDesc& c = columns[i - 1];
        model.grid.SetCell(i, ColName, c.Name);
        model.grid.SetCell(i, ColDataType, c.TypeName);
        model.grid.SetCell(i, ColPrefix, QString::number(DefaultPrefixLength(c.Type)));
        // Text (35) and image (34) get length 0 because their size travels in the 4-byte prefix;
        // BuildColumnFormats later sends that 0 as -1.
        model.grid.SetCell(
            i, ColLength,
            c.Type == 35 || c.Type == 34 ? QStringLiteral("0") : QString::number(c.Length));
        model.grid.SetCell(i, ColSeq, QString::number(i));
        // The grid grows by one row per column: 10 + n rows in the end.
        model.grid.SetRowCount(10 + i);
    }
    return true;
}

std::int32_t DefaultPrefixLength(int typeToken) {
    switch (typeToken) {
        case 34:  // image
        case 35:  // text
            return 4;
        case 45:  // binary
            return 2;
        case 106:  // decimal
        case 108:  // numeric
            return 1;
        case 47:
        case 48:
        case 50:
        case 52:
        case 56:
        case 58:
        case 59:
        case 60:
        case 61:
        case 62:
        case 122:
            return 0;
        default:
            // The -1 is stored in the grid as text and reaches bcp_colfmt unchanged; an unreadable
            // prefix cell ends up as the same value there.
            return -1;
    }
}

void SetCharacterFormat(FormatModel& model) {
    if (model.format != kFormatCharacter) {
        ShowError(QStringLiteral(
            "Character format function called even if character format is not set."));
        return;
    }
    if (model.ColumnCount == 0) {
        ShowError(QStringLiteral("Total number of columns is 0."));
        return;
    }
    // The Length and Seq. cells keep what they held. With three columns the terminators become \t,
    // \t and \n, so the last field ends the line.
    for (int i = 1; i <= model.ColumnCount; ++i) {
        // These cells hold a backslash and a letter as typed text where terminators are concerned;
        // TerminatorBytes makes the control character when the row is sent.
        model.grid.SetCell(i, ColDataType, QStringLiteral("char"));
        model.grid.SetCell(i, ColPrefix, QStringLiteral("0"));
        model.grid.SetCell(i, ColTerm,
                           i == model.ColumnCount ? QStringLiteral("\\n") : QStringLiteral("\\t"));
    }
}

// Only a cell that matches as a whole is translated: \t\t typed into one cell goes out as its four
// characters.
QByteArray TerminatorBytes(const QString& cell) {
    if (cell == QLatin1String("\\t")) return QByteArray("\t");
    if (cell == QLatin1String("\\n")) return QByteArray("\n");
    if (cell == QLatin1String("\\n\\r")) return QByteArray("\n\r");
    if (cell == QLatin1String("\\r\\n")) return QByteArray("\r\n");
    if (cell.trimmed().isEmpty()) return {};
    return cell.toUtf8();
}

std::int64_t WholeNumber(const QString& text, std::int64_t fallback) {
    bool ok = false;
    // Base 10 is fixed, so "010" is 10 and not octal. "-1" is accepted, while "12a", " 12" and an
    // empty text give the fallback.
    const qlonglong v = text.toLongLong(&ok, 10);
    // toLongLong accepts surrounding blanks; a whole number here has none.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return fallback;
    return v;
}

bool BuildColumnFormats(FormatModel& model, Connection connection) {
    // DB-Library has to know the number of host fields before the first bcp_colfmt call.
    if (!BcpColumns(connection, model.ColumnCount)) return false;
    for (int i = 1; i <= model.ColumnCount; ++i) {
        const FormatGrid& g = model.grid;
        const QString type = g.Cell(i, ColDataType);
        // Types other than the four tested below send -1, whatever their Length cell says.
        std::int64_t length = -1;
        if (type == QLatin1String("char")) {
            length = WholeNumber(g.Cell(i, ColLength), -1);
        } else if (type == QLatin1String("text") || type == QLatin1String("binary") ||
                   type == QLatin1String("image")) {
            // With length 0, prefix 0 and no terminator nothing would tell where the field ends,
            // so the copy is refused. An unreadable length or prefix counts as -1 here and does
            // not trigger this.
            if (WholeNumber(g.Cell(i, ColLength), -1) == 0 &&
                WholeNumber(g.Cell(i, ColPrefix), -1) == 0 &&
                g.Cell(i, ColTerm).trimmed().isEmpty()) {
                ShowError(
                    "You must specify either a terminator, lenght or prefix length for "
                    "columns: " +
                    g.Cell(i, ColName));
                return false;
            }
            // A length of 0 stands for "no length given" and is sent as -1; "200" is sent as 200.
            length = g.Cell(i, ColLength).trimmed() == QLatin1String("0")
                         ? -1
                         : WholeNumber(g.Cell(i, ColLength), -1);
        }
        const QByteArray terminator = TerminatorBytes(g.Cell(i, ColTerm));
        // The limit applies to the translated bytes, so \r\n counts as two and a non-ASCII
        // character as its UTF-8 length.
        if (terminator.size() > kMaxTerminatorLength) {
            ShowError(QStringLiteral("The terminator of column %1 is longer than %2 bytes.")
                          .arg(g.Cell(i, ColName))
                          .arg(kMaxTerminatorLength));
            return false;
        }
        const std::int64_t prefix = WholeNumber(g.Cell(i, ColPrefix), -1);
        // Seq. is the table column the host field belongs to. A blank or unreadable cell gives 0,
        // which makes DB-Library leave the field out of the copy.
        const std::int64_t column = WholeNumber(g.Cell(i, ColSeq), 0);
        if (!BcpColfmt(connection, i, GetTypeNum(type), static_cast<int>(prefix),
                       static_cast<std::int32_t>(length), terminator, static_cast<int>(column)))
            ShowError(QStringLiteral("Call to bcp_colfmt failed"));
    }
    // The file records the formats set by the loop, so it can only be written afterwards. Failing
    // to write it does not stop the copy, which works from the formats already on the connection.
    if (model.WriteFormatFile && !model.formatFile.trimmed().isEmpty() &&
        !BcpWriteFmt(connection, model.formatFile))
        ShowInfo(QStringLiteral("Failed to write the format file"));
    return true;
}

namespace {

bool ReadFormatFile(FormatModel& model, Connection connection) {
    if (BcpReadFmt(connection, model.formatFile)) return true;
    ShowError(QStringLiteral("Unable to read format file"));
    return false;
}

}  // namespace

bool SetupFormat(FormatModel& model, Connection connection, int direction) {
    // Without column formats DB-Library uses the data types of the table itself, which is what
    // native means.
    if (model.format == kFormatNative) return true;
    if (model.format == kFormatCharacter) {
        SetCharacterFormat(model);
        return BuildColumnFormats(model, connection);
    }
    // An edited grid goes before any format file, in both directions.
    if (model.gridReady) return BuildColumnFormats(model, connection);
    // A custom copy in without a ready grid depends on the format file: if that cannot be read,
    // the transfer stops here.
    if (direction == DB_IN) return ReadFormatFile(model, connection);
    const QString name = model.formatFile.trimmed();
    // For a copy out the file is optional: an existing one is used, otherwise the grid supplies
    // the formats, and BuildColumnFormats may then create the file.
    if (!name.isEmpty() && QFileInfo::exists(model.formatFile))
        return ReadFormatFile(model, connection);
    return BuildColumnFormats(model, connection);
}

// The format model, the format file text and the statistics lines, without a server.
#include <gtest/gtest.h>

#include "base/recording_boxes.h"
#include "bcp/format_model.h"
#include "bcp/statistics.h"
#include "dblib/bcp_format_file.h"

namespace {

// Zero and -1 are different answers: 47 and 56 have a prefix length of 0, while 127, 39 and 0
// yield -1. The token is streamed because the loop alone would not tell which pair failed.
TEST(FormatModel, DefaultPrefixLengths) {
    const std::pair<int, int> cases[] = {{34, 4}, {35, 4}, {45, 2},  {106, 1},  {108, 1}, {47, 0},
                                         {56, 0}, {61, 0}, {122, 0}, {127, -1}, {39, -1}, {0, -1}};
    for (auto [token, prefix] : cases) EXPECT_EQ(DefaultPrefixLength(token), prefix) << token;
}

TEST(FormatModel, TerminatorEscapes) {
    // The cells hold a backslash and a letter, not the control character. An escape is converted
    // only when it makes up the cell exactly: "\\t" becomes one tab byte, but with a blank before
    // or after it the text comes back unchanged. A cell of blanks gives no terminator at all.
    const std::pair<const char*, QByteArray> cases[] = {
        {"\\t", "\t"},    {"\\n", "\n"},     {"\\n\\r", "\n\r"}, {"\\r\\n", "\r\n"},
        {"   ", ""},      {"", ""},          {" \\t", " \\t"},   {"|", "|"},
        {"\\t ", "\\t "}, {"<end>", "<end>"}};
    for (const auto& [cell, bytes] : cases)
        EXPECT_EQ(TerminatorBytes(QString::fromLatin1(cell)), bytes) << cell;
}

TEST(FormatModel, WholeNumbers) {
    // Each row is text, fallback, expected value. The whole text must be a number, otherwise the
    // fallback is returned: "1.5" gives 9 rather than 1, and " 2" gives 5 because of its leading
    // blank. 9999999999 needs more than 32 bits.
    const std::tuple<const char*, std::int64_t, std::int64_t> cases[] = {
        {"12", 0, 12}, {"-3", 0, -3}, {"+4", 0, 4}, {"", -1, -1},
        {"abc", 7, 7}, {"1.5", 9, 9}, {" 2", 5, 5}, {"9999999999", 0, 9999999999}};
    for (const auto& [text, fallback, value] : cases)
        EXPECT_EQ(WholeNumber(QString::fromLatin1(text), fallback), value) << text;
}

// Grid rows count from 1, so row i takes rows[i - 1]. The format is left for each test to set,
// since SetCharacterFormat depends on it.
FormatModel ThreeColumns() {
    FormatModel m;
    InitFormatGrid(m.grid);
    const char* rows[][3] = {{"id", "int", "4"}, {"notes", "text", "0"}, {"name", "varchar", "20"}};
    for (int i = 1; i <= 3; ++i) {
        m.grid.SetCell(i, ColName, rows[i - 1][0]);
        m.grid.SetCell(i, ColDataType, rows[i - 1][1]);
        m.grid.SetCell(i, ColPrefix, "-1");
        m.grid.SetCell(i, ColLength, rows[i - 1][2]);
        m.grid.SetCell(i, ColSeq, QString::number(i));
    }
    m.ColumnCount = 3;
    return m;
}

TEST(FormatModel, CharacterRewriteKeepsNamesLengthsAndOrder) {
    // Must exist before SetCharacterFormat runs: it is passed to nobody, yet the error messages
    // end up in its errors list.
    RecordingBoxes boxes;
    FormatModel m = ThreeColumns();
    m.format = kFormatCharacter;
    SetCharacterFormat(m);
    EXPECT_TRUE(boxes.errors.isEmpty());
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.grid.Cell(i, ColDataType), "char");
        EXPECT_EQ(m.grid.Cell(i, ColPrefix), "0");
        // Only the last row ends the line; the others are separated by tabs. The cell keeps the
        // escaped spelling, which TerminatorBytes turns into bytes.
        EXPECT_EQ(m.grid.Cell(i, ColTerm), i == 3 ? "\\n" : "\\t");
        EXPECT_EQ(m.grid.Cell(i, ColSeq), QString::number(i));
    }
    EXPECT_EQ(m.grid.Cell(1, ColLength), "4");
    // The length 0 of the text column survives the change to char.
    EXPECT_EQ(m.grid.Cell(2, ColLength), "0");
}

TEST(FormatModel, CharacterRewriteRefusesOtherFormatsAndEmptyTables) {
    RecordingBoxes boxes;
    FormatModel m = ThreeColumns();
    // Each call has one thing wrong: first a filled model with the native format, then the
    // character format without columns. The messages are compared as a list, so their order
    // counts.
    m.format = kFormatNative;
    SetCharacterFormat(m);
    FormatModel empty;
    empty.format = kFormatCharacter;
    SetCharacterFormat(empty);
    EXPECT_EQ(boxes.errors,
              QStringList({"Character format function called even if character format is not set.",
                           "Total number of columns is 0."}));
    // A refused rewrite leaves the grid as it was.
    EXPECT_EQ(m.grid.Cell(1, ColDataType), "int");
}

TEST(FormatModel, GridWidths) {
    // The second width fits 27 percent of a base: 500 * 0.27 = 135, where 500 is 520 less 20. With
    // 333 as the first argument the base is 333 itself and 999 plays no part.
    const auto widths = FormatColumnWidths(0, 520);
    EXPECT_EQ(widths, (std::array<int, 6>{100, 135, 60, 60, 60, 50}));
    EXPECT_EQ(FormatColumnWidths(333, 999)[1], 89);  // 89.91 cut
}

TEST(Statistics, Lines) {
    // Worked rows: 90,000 ms is 1 minute 30 seconds, and 4500 / 90 = 50. With 0 ms the rate is the
    // row count itself, and that text ends in a blank. In the last row half a second doubles the
    // count to 4294967294, beyond 32 bits.
    struct Case {
        std::int32_t rows;
        std::int64_t ms;
        const char* clock;
        const char* rate;
    } cases[] = {
        {4500, 90'000, "Clock Time: 1 minute(s), 30 second(s) and 0 milliseconds.",
         "Avg Transfer rate: 50 record(s) per second"},
        {7, 0, "Clock Time: 0 minute(s), 0 second(s) and 0 milliseconds.",
         "Avg Transfer rate: 7 record(s) per second "},
        {3720, 3'720'000, "Clock Time: 62 minute(s), 0 second(s) and 0 milliseconds.",
         "Avg Transfer rate: 1 record(s) per second"},
        // A day and more counts into the minutes; the rate does not overflow.
        {2'000'000'000, 90'061'001, "Clock Time: 1501 minute(s), 1 second(s) and 1 milliseconds.",
         "Avg Transfer rate: 22207 record(s) per second"},
        {2'147'483'647, 500, "Clock Time: 0 minute(s), 0 second(s) and 500 milliseconds.",
         "Avg Transfer rate: 4294967294 record(s) per second"},
    };
    for (const Case& c : cases) {
        const QStringList lines = StatisticsLines(c.rows, c.ms);
        // Stops here on a wrong count, because the lines are indexed below.
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QString(36, '-'));
        EXPECT_EQ(lines[1], QString::number(c.rows) + " row(s) were successfully transferred .");
        EXPECT_EQ(lines[2], c.clock);
        EXPECT_EQ(lines[3], c.rate);
    }
}

TEST(FormatFile, WrittenTextReadsBackTheSameFields) {
    // The third terminator holds a quote, a backslash and a line break, which would upset the
    // quoted text unless escaped. The fourth starts with a zero byte, so its size is given
    // explicitly.
    QList<BcpHostField> fields;
    fields << BcpHostField{47, 0, 12, "\t", 1, "au_id"} << BcpHostField{56, 1, -1, "", 2, "qty"}
           << BcpHostField{35, 4, -1, "\"|\\\r\n", 3, "notes"}
           << BcpHostField{45, 2, 8, QByteArray("\0x", 2), 0, "skipped"};
    const QByteArray text = FormatFileText(fields);
    EXPECT_TRUE(text.startsWith("8.0\n4\n1 SYBCHAR 0 12 \"\\t\" 1 au_id\n")) << text.constData();
    QList<BcpHostField> back;
    QString why;
    ASSERT_TRUE(ParseFormatFile(text, back, why)) << why.toStdString();
    ASSERT_EQ(back.size(), fields.size());
    for (qsizetype k = 0; k < fields.size(); ++k) {
        EXPECT_EQ(back[k].hostType, fields[k].hostType);
        EXPECT_EQ(back[k].prefixLength, fields[k].prefixLength);
        EXPECT_EQ(back[k].hostLength, fields[k].hostLength);
        EXPECT_EQ(back[k].terminator, fields[k].terminator);
        EXPECT_EQ(back[k].tableColumn, fields[k].tableColumn);
        EXPECT_EQ(back[k].columnName, fields[k].columnName);
    }
}

TEST(FormatFile, OtherProgramsNamesAndCollations) {
    // Differs from the written form in version, line ends, runs of blanks, SQL type names and a
    // trailing collation. SQLCHAR still yields 47, the type the writer calls SYBCHAR.
    const QByteArray text =
        "9.0\r\n3\r\n"
        "1   SQLCHAR     0  12  \"\\t\"    1  au_id   SQL_Latin1_General_CP1_CI_AS\r\n"
        "2   SQLINT4     1  4   \"\"      2  qty     \"\"\r\n"
        "3   SQLDATETIME 0  8   \"\\r\\n\" 3  stamp   \"\"\r\n";
    QList<BcpHostField> fields;
    QString why;
    ASSERT_TRUE(ParseFormatFile(text, fields, why)) << why.toStdString();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].hostType, 47);
    EXPECT_EQ(fields[0].terminator, "\t");
    EXPECT_EQ(fields[1].hostType, 56);
    EXPECT_EQ(fields[1].prefixLength, 1);
    EXPECT_EQ(fields[2].hostType, 61);
    EXPECT_EQ(fields[2].terminator, "\r\n");
}

TEST(FormatFile, RefusesWhatIsNoFormatFile) {
    const char* texts[] = {
        "",
        "8.0\n2\n1 SYBCHAR 0 4 \"\\t\" 1 a\n",     // one line short
        "8.0\n1\n1 NOSUCHTYPE 0 4 \"\\t\" 1 a\n",  // unknown type
        "8.0\n1\n1 SYBCHAR 3 4 \"\\t\" 1 a\n",     // bad prefix
        "8.0\n1\n1 SYBCHAR 0 4 \"\\t 1 a\n",       // open quote
        "8.0\n1\n2 SYBCHAR 0 4 \"\\t\" 1 a\n",     // wrong field number
    };
    for (const char* text : texts) {
        // Fresh for each text, so a reason left by an earlier refusal cannot satisfy the check on
        // why.
        QList<BcpHostField> fields;
        QString why;
        EXPECT_FALSE(ParseFormatFile(text, fields, why)) << text;
        EXPECT_FALSE(why.isEmpty());
    }
}

}  // namespace

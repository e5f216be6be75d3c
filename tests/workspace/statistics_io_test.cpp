#include <gtest/gtest.h>

#include "../base/recording_boxes.h"
#include "../dblib/expected_text.h"
#include "workspace/statistics_io.h"

namespace {

struct StatCase {
    const char* what;
    QString message;
    QString table;
    int scans, logical, physical;
    QStringList errors;
};

void PrintTo(const StatCase& c, std::ostream* os) {
    *os << c.what;
}

class Parse : public ::testing::TestWithParam<StatCase> {};

TEST_P(Parse, Row) {
    const auto& c = GetParam();
    // Has to exist before the parse, so that boxes raised during it end up in the errors compared
    // below.
    RecordingBoxes boxes;
    StatisticsRow row = ParseStatisticsIO(c.message);
    EXPECT_EQ(row.TableName, c.table);
    EXPECT_EQ(row.ScanCount, c.scans);
    EXPECT_EQ(row.LogicalReads, c.logical);
    EXPECT_EQ(row.PhysicalReads, c.physical);
    EXPECT_EQ(boxes.errors, c.errors);
}

// The error texts of the missing labels case follow from offsets. "logical reads: " has 15
// characters and "physical reads: " has 16, and the text from offsets 15 and 16 up to the comma is
// "count 1" and "ount 1". A missing label thus acts as if it stood at offset 0, and rewording that
// message changes both expected errors.
INSTANTIATE_TEST_SUITE_P(
    Messages, Parse,
    ::testing::Values(
        StatCase{"classic",
                 "Table: titles  scan count 1,  logical reads: 3,  physical reads: 2,  read "
                 "ahead reads: 0",
                 "titles",
                 1,
                 3,
                 2,
                 {}},
        StatCase{"classic ending after physical reads",
                 "Table: titles  scan count 12,  logical reads: 345,  physical reads: 6789",
                 "titles",
                 12,
                 345,
                 6789,
                 {}},
        StatCase{"classic with a bad number",
                 "Table: t  scan count x,  logical reads: 3,  physical reads: 2,  read ahead "
                 "reads: 0",
                 "t",
                 0,
                 3,
                 2,
                 {"'x' is not a valid integer value"}},
        StatCase{
            "classic with missing labels",
            "Table: t  scan count 1,  nothing else",
            "t",
            1,
            0,
            0,
            {"'count 1' is not a valid integer value", "'ount 1' is not a valid integer value"}},
        StatCase{"current wording",
                 "Table 'Orders'. Scan count 5, logical reads 120, physical reads 7, page server "
                 "reads 0, read-ahead reads 0, lob logical reads 0.",
                 "Orders",
                 5,
                 120,
                 7,
                 {}},
        StatCase{"current wording with a blank in the name",
                 "Table 'my table'. Scan count 1, logical reads 2, physical reads 0.",
                 "my table",
                 1,
                 2,
                 0,
                 {}},
        StatCase{"current wording without numbers, no boxes",
                 "Table 'x'. Scan count many.",
                 "x",
                 0,
                 0,
                 0,
                 {}}),
    CaseName());

// A plain test can share the name Parse because the parameterised suite is registered as
// Messages/Parse. Of the 80 letters 63 are kept.
TEST(Parse, LongTableNameIsCut) {
    QString name(80, 'n');
    StatisticsRow row = ParseStatisticsIO("Table '" + name + "'. Scan count 1, logical reads 1.");
    EXPECT_EQ(row.TableName, QString(63, 'n'));
}

}  // namespace

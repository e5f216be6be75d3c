/*
 * Checks how query options are loaded, saved and turned into an output format. The storage tests
 * point the settings at a file in a temporary directory, so they start from an empty store and
 * share nothing. The format tests build their options in memory and need no store.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/settings.h"
#include "dblib/query_options.h"

namespace {

class StoredOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings::UseFile(dir_.filePath("settings.ini"));
    }
    // Runs before dir_ is destroyed, so the settings let go of the file before its directory is
    // removed.
    void TearDown() override { settings::UseFile(QString()); }
    QTemporaryDir dir_;
};

TEST_F(StoredOptions, FreshStoreGivesTheDefaults) {
    QueryOptions o = LoadQueryOptions();
    EXPECT_FALSE(o.AbortArith || o.IgnoreArith || o.NoCount || o.NoExecute || o.ParseQuery ||
                 o.QueryPlan || o.StatTime || o.StatIO || o.RightAlign || o.Verbose ||
                 o.OutputQuery);
    EXPECT_TRUE(o.Header);
    EXPECT_EQ(o.RowCount, 0);
    EXPECT_EQ(o.Delimiter, "column");
}

// A value that cannot be used falls back to its default by itself: the bad row count does not stop
// the stored header flag from being read.
TEST_F(StoredOptions, OddValues) {
    WriteSetting("RowCount", "abc");
    WriteSetting("Delimiter", "");
    WriteSetting("NoCount", "yes");  // only "1" sets a flag
    WriteSetting("Header", "0");
    QueryOptions o = LoadQueryOptions();
    EXPECT_EQ(o.RowCount, 0);
    EXPECT_EQ(o.Delimiter, "column");
    EXPECT_FALSE(o.NoCount);
    EXPECT_FALSE(o.Header);
}

TEST_F(StoredOptions, RoundTrip) {
    QueryOptions o;
    o.StatIO = o.QueryPlan = o.Verbose = true;
    o.Header = false;
    o.RowCount = 42;
    o.Delimiter = "|";
    SaveQueryOptions(o);
    QueryOptions back = LoadQueryOptions();
    EXPECT_TRUE(back.StatIO && back.QueryPlan && back.Verbose);
    EXPECT_FALSE(back.Header || back.StatTime);
    EXPECT_EQ(back.RowCount, 42);
    EXPECT_EQ(back.Delimiter, "|");
}

TEST(OutputFormatFromOptions, DerivedFields) {
    QueryOptions o;
    o.NoCount = true;
    o.RightAlign = true;
    o.RowCount = 7;
    // Assigned directly and not through SetDelimiter, so the cut to 12 characters checked below
    // happens in MakeOutputFormat.
    o.Delimiter = "a-delimiter-longer-than-12";
    OutputFormat f = MakeOutputFormat(o);
    EXPECT_FALSE(f.ShowCounts);
    EXPECT_TRUE(f.Header);
    EXPECT_TRUE(f.RightAlign);
    EXPECT_EQ(f.RowCount, 7);
    EXPECT_EQ(f.Delimiter, "a-delimiter-");
    o.NoCount = false;
    EXPECT_TRUE(MakeOutputFormat(o).ShowCounts);
}

TEST(OutputFormatFromOptions, DelimiterCutKeepsCharactersWhole) {
    OutputFormat f;
    f.SetDelimiter("12345678901\xC3\xA9");  // 13 bytes, the last character two of them
    // A cut at 12 bytes would split the last character, so it is dropped whole and 11 bytes
    // remain.
    EXPECT_EQ(f.Delimiter, "12345678901");
    QueryOptions o;
    o.SetDelimiter(std::string(25, 'x'));
    EXPECT_EQ(o.Delimiter.size(), QueryOptions::kMaxDelimiter);
}

}  // namespace

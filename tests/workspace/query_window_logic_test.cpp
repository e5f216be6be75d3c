/*
 * Checks the logic behind the query window without opening one: the list of query sets, the texts
 * it shows or sends, and the rules of the options form. These are mostly plain calls with a fixed
 * result. The query sets also keep state, so the steps of their test build on one another, and
 * their errors are caught by a recorder instead of a message box.
 */
#include <gtest/gtest.h>

#include "../base/recording_boxes.h"
#include "../dblib/expected_text.h"
#include "workspace/query_options_form.h"
#include "workspace/query_sets.h"
#include "workspace/query_window_text.h"

namespace {

using namespace std::chrono_literals;

TEST(QuerySetsModel, AddStoreLoadAndLabels) {
    RecordingBoxes boxes;
    QuerySets sets;
    // Add returns an index from 0, while the label counts from 1.
    EXPECT_EQ(sets.Add(""), 0);
    EXPECT_EQ(sets.Label(0), "#1 New query");
    ResultLines result;
    result.AppendBlock("1");
    ASSERT_TRUE(sets.Store(0, "select 1", result, "a.sql"));
    EXPECT_EQ(sets.Add(""), 1);
    EXPECT_EQ(sets.Add(""), 2);
    EXPECT_EQ(sets.Label(2), "#3 New query");
    const TQuerySet* first = sets.Load(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->QueryText, "select 1");
    EXPECT_EQ(first->Result.Text(), "1\n");
    EXPECT_EQ(first->FileName, "a.sql");
    EXPECT_EQ(sets.Load(1)->FileName, "");

    // Three sets exist, so 3 is just past the end and -1 just before the start. Each bad index
    // reports one error, which makes two.
    EXPECT_EQ(sets.Load(3), nullptr);
    EXPECT_FALSE(sets.Store(-1, "", {}, ""));
    EXPECT_EQ(boxes.errors,
              QStringList({"Invalid index for Query Set", "Invalid index for Query Set"}));

    // Carriage return and line feed each become a blank, hence the two spaces. The dots are added
    // even though nothing was cut.
    EXPECT_EQ(sets.Relabel(1, "select\r\n1"), "#2 select  1...");
    EXPECT_EQ(sets.Label(1), "#2 select  1...");
    // The text is cut after 20 characters, and "select name from sys" is exactly 20.
    EXPECT_EQ(QuerySets::RunLabel(0, "select name from sysobjects"), "#1 select name from sys...");
}

TEST(QueryWindowText, Texts) {
    EXPECT_EQ(querytext::Caption("srv", "pubs", "sa"), "Query - srv\\pubs\\sa");
    EXPECT_EQ(querytext::CaretPosition(0, 0), "Line 1, Pos 0");
    EXPECT_EQ(querytext::RunSummary(12345, 840ms), "12,345 rows, 0.84 s");
    // 5 ms is 0.005 s and rounds up to 0.01; a count of one takes the singular.
    EXPECT_EQ(querytext::RunSummary(1, 5ms), "1 row, 0.01 s");
    // The selection goes in as a quoted literal.
    EXPECT_EQ(querytext::KeywordHelp("it's"), "exec sp_helpsql 'it''s'");
    EXPECT_EQ(querytext::ObjectHelp("dbo.orders"), "exec sp_help 'dbo.orders'");
}

TEST(QueryWindowText, FontSizeFallsBackToTen) {
    // Blanks around the number are accepted, but the rest must be a whole number above zero:
    // "12pt" is not read as 12.
    for (auto [text, size] : std::vector<std::pair<const char*, int>>{
             {"12", 12}, {" 9 ", 9}, {"", 10}, {"big", 10}, {"12pt", 10}, {"0", 10}, {"-3", 10}})
        EXPECT_EQ(querytext::FontSize(text), size) << text;
}

TEST(OptionsForm, FormatsAndEnablingRules) {
    // The match is exact, so "Comma" counts as a custom delimiter, index 3, like any other text.
    for (auto [d, i] : std::vector<std::pair<const char*, int>>{
             {"column", 0}, {"comma", 1}, {"tab", 2}, {"|", 3}, {"", 3}, {"Comma", 3}})
        EXPECT_EQ(optionsform::FormatIndex(d), i) << d;
    EXPECT_EQ(optionsform::DelimiterFor(1, "x"), "comma");
    EXPECT_EQ(optionsform::DelimiterFor(3, "comma"), "comma");  // reopens as CSV
    EXPECT_EQ(optionsform::DelimiterFor(3, ""), "");

    optionsform::Checks both;
    both.abortArith = both.ignoreArith = both.noExecute = both.statIO = true;
    // With all four boxes checked, each one is disabled.
    auto e = optionsform::Rules(both);
    EXPECT_FALSE(e.abortArith || e.ignoreArith || e.noExecute || e.statIO);
    optionsform::Checks abortOnly;
    abortOnly.abortArith = true;
    // Index 3, the custom format, opens the delimiter field and closes right alignment, which the
    // default column format allows.
    abortOnly.formatIndex = 3;
    e = optionsform::Rules(abortOnly);
    EXPECT_TRUE(e.abortArith);
    EXPECT_FALSE(e.ignoreArith);
    EXPECT_TRUE(e.noExecute && e.statIO && e.delimiter);
    EXPECT_FALSE(e.rightAlign);
    EXPECT_TRUE(optionsform::Rules({}).rightAlign);

    EXPECT_EQ(optionsform::RowCountFrom("25"), 25);
    // Text that is no number gives 0 instead of an error.
    EXPECT_EQ(optionsform::RowCountFrom("many"), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include "../base/recording_boxes.h"
#include "dblib/metadata.h"

namespace {

struct FieldCase {
    QString text;
    QString delimiter;
    int n;
    QString field;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << (c.text.isEmpty() ? "(empty)" : c.text.toStdString()) << " #" << c.n;
}

class NthFieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(NthFieldCases, Field) {
    const auto& c = GetParam();
    EXPECT_EQ(NthField(c.text, c.delimiter, c.n), c.field) << c.text.toStdString() << " #" << c.n;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, NthFieldCases,
    ::testing::Values(FieldCase{"a|b|c|", "|", 1, "a"}, FieldCase{"a|b|c|", "|", 3, "c"},
                      FieldCase{"a|b|c|", "|", 4, ""}, FieldCase{"a|b|c|", "|", 5, ""},
                      FieldCase{"abc", "|", 1, "abc"}, FieldCase{"abc", "|", 2, ""},
                      FieldCase{"a<>b", "<>", 2, "b"}, FieldCase{"||x", "|", 3, "x"},
                      FieldCase{"", "|", 1, ""}));

struct PartsCase {
    QString name;
    QString database;
    QString object;
};

void PrintTo(const PartsCase& c, std::ostream* os) {
    *os << c.name.toStdString();
}

class NameParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(NameParts, DatabaseAndObject) {
    EXPECT_EQ(DatabasePart(GetParam().name), GetParam().database);
    EXPECT_EQ(ObjectPart(GetParam().name), GetParam().object);
}

INSTANTIATE_TEST_SUITE_P(Names, NameParts,
                         ::testing::Values(PartsCase{"pubs..authors", "pubs", "authors"},
                                           PartsCase{"pubs.dbo.authors", "pubs", "authors"},
                                           PartsCase{"authors", "", "authors"},
                                           PartsCase{"dbo.authors", "dbo", "authors"},
                                           PartsCase{"..authors", "", "authors"}));

TEST(TypeTable, EveryNameMapsToItsTokenAndBack) {
    const std::pair<const char*, int> table[] = {
        {"image", 34},         {"text", 35},     {"binary", 45},   {"char", 47},
        {"tinyint", 48},       {"bit", 50},      {"smallint", 52}, {"int", 56},
        {"smalldatetime", 58}, {"real", 59},     {"money", 60},    {"datetime", 61},
        {"float", 62},         {"decimal", 106}, {"numeric", 108}, {"smallmoney", 122}};
    RecordingBoxes boxes;
    for (const auto& [name, token] : table) {
        EXPECT_EQ(GetTypeNum(name), token) << name;
        EXPECT_EQ(GetTypeName(token), name) << token;
    }
    EXPECT_TRUE(boxes.errors.isEmpty());
}

TEST(TypeTable, UnknownNamesAndTokens) {
    RecordingBoxes boxes;
    EXPECT_EQ(GetTypeNum("varchar"), 255);
    EXPECT_EQ(GetTypeNum("INT"), 255);  // case-sensitive
    EXPECT_EQ(boxes.errors,
              QStringList({"Type not found in GetTypeNum", "Type not found in GetTypeNum"}));
    EXPECT_EQ(GetTypeName(39), "error");
    EXPECT_EQ(GetTypeName(0), "error");
}

struct QuoteCase {
    QString name;
    QString quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name.toStdString();
}

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quoting, QualifiedName) {
    EXPECT_EQ(QuoteQualifiedName(GetParam().name), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Quoting,
    ::testing::Values(QuoteCase{"authors", "[authors]"}, QuoteCase{"my table", "[my table]"},
                      QuoteCase{"o'brien", "[o'brien]"}, QuoteCase{"a]b", "[a]]b]"},
                      QuoteCase{"pubs..authors", "[pubs]..[authors]"},
                      QuoteCase{"pubs.dbo.my table", "[pubs].[dbo].[my table]"},
                      QuoteCase{"[already].[x.y]", "[already].[x.y]"},
                      QuoteCase{"[a]]b].c", "[a]]b].[c]"}));

TEST(Quoting, Literal) {
    EXPECT_EQ(QuoteLiteral("o'brien"), "'o''brien'");
    EXPECT_EQ(QuoteLiteral(""), "''");
}

}  // namespace

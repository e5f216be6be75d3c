/*
 * Checks that settings come back as stored, with a default for what is missing or empty, and how
 * numbers, flags and the list of last servers are derived from the stored text. The fixture points
 * the settings functions at an INI file in its own temporary directory before each test, so a test
 * starts without stored values and its reads depend on its own writes.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "base/settings.h"

namespace {

// Every test works on a fresh INI file, never on the user's store.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override { settings::UseFile(dir_.filePath(QStringLiteral("quillon.ini"))); }
    // Runs before dir_ is destroyed, so the settings no longer point into the directory when it is
    // deleted.
    void TearDown() override { settings::UseFile(QString()); }
    QTemporaryDir dir_;
};

struct DefaultCase {
    const char* name;
    const char* fallback;
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingDefaultTest : public SettingsTest, public testing::WithParamInterface<DefaultCase> {};

TEST_P(SettingDefaultTest, MissingAndEmptyGiveTheDefault) {
    const QString name = QString::fromLatin1(GetParam().name);
    const QString fallback = QString::fromLatin1(GetParam().fallback);
    EXPECT_EQ(ReadSetting(name, fallback), fallback);
    // An empty stored value counts as missing, so the same default must come back as before the
    // write.
    WriteSetting(name, QString());
    EXPECT_EQ(ReadSetting(name, fallback), fallback);
    WriteSetting(name, QStringLiteral("stored"));
    EXPECT_EQ(ReadSetting(name, fallback), QStringLiteral("stored"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingDefaultTest,
    testing::Values(DefaultCase{"FontName", settings::kDefaultFontName},
                    DefaultCase{"FontSize", settings::kDefaultFontSize},
                    DefaultCase{"Delimiter", settings::kDefaultDelimiter},
                    DefaultCase{"SecondDBConn", settings::kDefaultSecondDBConn},
                    DefaultCase{"Header", "1"}, DefaultCase{"LastUserName", ""}));

TEST_F(SettingsTest, RoundTripKeepsTextExactly) {
    // Blanks at the ends, commas, semicolons, equals signs and breaks need quoting or escaping to
    // survive an INI file; "0" must not be taken for an empty value.
    const QString values[] = {QStringLiteral(" padded "), QStringLiteral("a,b;c=d"),
                              QStringLiteral("Ünïcode ✓"), QStringLiteral("line\nbreak"),
                              QStringLiteral("0")};
    for (const QString& value : values) {
        WriteSetting(QStringLiteral("LastServerName"), value);
        EXPECT_EQ(ReadSetting(QStringLiteral("LastServerName"), QStringLiteral("x")), value);
    }
}

TEST_F(SettingsTest, EveryReadSeesAChangeMadeBehindItsBack) {
    WriteSetting(QStringLiteral("FontSize"), QStringLiteral("12"));
    QSettings other(dir_.filePath(QStringLiteral("quillon.ini")), QSettings::IniFormat);
    other.setValue(QStringLiteral("FontSize"), QStringLiteral("14"));
    // sync puts the 14 into the file before the read, so an answer of 12 would be a remembered
    // value.
    other.sync();
    EXPECT_EQ(ReadSetting(QStringLiteral("FontSize"), QStringLiteral("10")), QStringLiteral("14"));
}

struct NumberCase {
    const char* stored;  // nullptr: not stored
    int expected;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    // Streaming a null char pointer is undefined, so the case that stores nothing is printed in
    // words.
    if (c.stored == nullptr)
        *os << "not stored";
    else
        *os << '"' << c.stored << '"';
}

class SettingNumberTest : public SettingsTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(SettingNumberTest, RowCountThatIsNotANumberIsZero) {
    if (GetParam().stored != nullptr)
        WriteSetting(QStringLiteral("RowCount"), QString::fromLatin1(GetParam().stored));
    EXPECT_EQ(settings::ReadNumber(QStringLiteral("RowCount"), 0), GetParam().expected);
}

// "12abc" gives 0, not 12: the whole text has to be a number.
INSTANTIATE_TEST_SUITE_P(Values, SettingNumberTest,
                         testing::Values(NumberCase{nullptr, 0}, NumberCase{"abc", 0},
                                         NumberCase{"25", 25}, NumberCase{"12abc", 0},
                                         NumberCase{"", 0}));

TEST_F(SettingsTest, OnlyOneSetsAFlag) {
    EXPECT_TRUE(settings::ReadFlag(QStringLiteral("SecondDBConn"), true));
    // The default passed is true, so a false result comes from the stored text itself; " 1" shows
    // that blanks are not trimmed.
    for (const char* text : {"yes", "true", "0", " 1"}) {
        WriteSetting(QStringLiteral("SecondDBConn"), QString::fromLatin1(text));
        EXPECT_FALSE(settings::ReadFlag(QStringLiteral("SecondDBConn"), true)) << text;
    }
    WriteSetting(QStringLiteral("SecondDBConn"), QStringLiteral("1"));
    EXPECT_TRUE(settings::ReadFlag(QStringLiteral("SecondDBConn"), false));
}

TEST_F(SettingsTest, LastServersSkipBlankAndAppendTheUsedOne) {
    WriteSetting(QStringLiteral("LastServer0"), QStringLiteral("alpha"));
    WriteSetting(QStringLiteral("LastServer1"), QStringLiteral("   "));
    WriteSetting(QStringLiteral("LastServer2"), QStringLiteral("gamma"));
    EXPECT_EQ(settings::ReadLastServers(), (QStringList{"alpha", "gamma"}));

    settings::WriteLastServers({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("new"));
    EXPECT_EQ(ReadSetting(QStringLiteral("LastServer2"), QString()), QStringLiteral("new"));
    // Values left from an earlier, longer list stay.
    WriteSetting(QStringLiteral("LastServer3"), QStringLiteral("old"));
    // The used name "a" is already in the list, so nothing is written after b: number 2 keeps
    // "new", number 3 keeps "old", and the read returns both.
    settings::WriteLastServers({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a"));
    EXPECT_EQ(settings::ReadLastServers(), (QStringList{"a", "b", "new", "old"}));
}

TEST_F(SettingsTest, FullListWritesTheUsedNameAsNumber25WhichIsNeverRead) {
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names.append(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')));
    // Of the names s00 to s29 the first 25 fill the numbers 0 to 24, and the used name goes to
    // number 25. Reading ends at 24, so "other" is stored but does not come back.
    settings::WriteLastServers(names, QStringLiteral("other"));
    EXPECT_EQ(ReadSetting(QStringLiteral("LastServer25"), QString()), QStringLiteral("other"));
    EXPECT_EQ(settings::ReadLastServers(), names.first(25));
}

}  // namespace

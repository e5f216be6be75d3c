/*
 * Checks character replacement, the reading of version files and the routing of message boxes. The
 * version tests write a small key=value file into a temporary directory, then look at the returned
 * length, the bytes copied to the buffer and the number packed from the dotted parts. The message
 * box tests depend on which implementation is installed, which RecordingBoxes changes for its own
 * lifetime.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "base/glob.h"
#include "recording_boxes.h"

namespace {

TEST(ReplaceCharTest, ReplacesEveryOccurrenceAndKeepsLength) {
    const QString result = ReplaceChar(QStringLiteral("a_b_"), QLatin1Char('_'), QLatin1Char(' '));
    EXPECT_EQ(result, QStringLiteral("a b "));
    EXPECT_EQ(ReplaceChar(QString(), QLatin1Char('a'), QLatin1Char('b')), QString());
    EXPECT_EQ(ReplaceChar(QStringLiteral("äxä"), QChar(0xE4), QLatin1Char('a')),
              QStringLiteral("axa"));
}

class VersionFileTest : public testing::Test {
protected:
    QString write(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("prog.version"));
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that
        // returns a value. The file closes on return, so its content is written before a reader
        // opens it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(VersionFileTest, FileVersionGivesBytesAndLength) {
    const QString path = write("# built\nProductName=Quillon\nFileVersion=1.0.0.12\n");
    char buffer[64];
    std::uint32_t version = 99;
    EXPECT_EQ(
        ReadVersionString(path, QStringLiteral("FileVersion"), buffer, sizeof buffer, &version), 8);
    EXPECT_STREQ(buffer, "1.0.0.12");
    EXPECT_EQ(version, 0x0100000Cu);
}

TEST_F(VersionFileTest, ProgramPathFindsTheFileBesideIt) {
    write("FileVersion=2.1\n");
    std::uint32_t version = 0;
    // No file named prog exists, so the length 3 has to come from prog.version; a null buffer of
    // size 0 asks for the number alone.
    EXPECT_EQ(ReadVersionString(dir_.filePath(QStringLiteral("prog")),
                                QStringLiteral("FileVersion"), nullptr, 0, &version),
              3);
    EXPECT_EQ(version, 0x02010000u);
}

struct VersionCase {
    const char* text;
    std::uint32_t packed;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class VersionNumberTest : public VersionFileTest,
                          public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionNumberTest, PacksLowBytesFromTheTop) {
    const QString path = write(QByteArray("FileVersion=") + GetParam().text + "\n");
    std::uint32_t version = 7;
    ReadVersionString(path, QStringLiteral("FileVersion"), nullptr, 0, &version);
    EXPECT_EQ(version, GetParam().packed) << GetParam().text;
}

// Parts follow C notation (0x10 is 16, 010 is 8), keep their low byte (257 gives 1) and end after
// four; "3.beta.1" stops at the word, so the 1 behind it does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionNumberTest,
    testing::Values(VersionCase{"1.2.3.4", 0x01020304u}, VersionCase{"4.1", 0x04010000u},
                    VersionCase{"1,2,3,4", 0x01020304u}, VersionCase{"0x10.010.9", 0x10080900u},
                    VersionCase{"257.1", 0x01010000u}, VersionCase{"1.2.3.4.5", 0x01020304u},
                    VersionCase{"3.beta.1", 0x03000000u}, VersionCase{"", 0u}));

TEST_F(VersionFileTest, CutCopyStillReturnsFullLength) {
    const QString path = write("FileVersion=1.0.0.12\n");
    // Four bytes hold "1.0" and the closing zero; the result 8 tells the caller the length of the
    // whole text, without the zero.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ReadVersionString(path, QStringLiteral("FileVersion"), buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "1.0");
}

// Failure leaves the buffer alone but clears the number, so a text put into the buffer beforehand
// can serve as a default.
TEST_F(VersionFileTest, MissingKeyOrFileLeavesBufferAndGivesZero) {
    const QString path = write("ProductName=Quillon\n");
    char buffer[8] = "keep";
    std::uint32_t version = 5;
    EXPECT_EQ(
        ReadVersionString(path, QStringLiteral("FileVersion"), buffer, sizeof buffer, &version), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(ReadVersionString(dir_.filePath(QStringLiteral("none")),
                                QStringLiteral("FileVersion"), buffer, sizeof buffer),
              0);
    EXPECT_STREQ(buffer, "keep");
}

TEST(MessageBoxesTest, CallsGoToTheInstalledImplementation) {
    RecordingBoxes boxes;
    ShowError(QStringLiteral("e"));
    ShowInfo(QStringLiteral("i"));
    boxes.answer = true;
    EXPECT_TRUE(Confirm(QStringLiteral("c?")));
    EXPECT_EQ(boxes.errors, QStringList{QStringLiteral("e")});
    EXPECT_EQ(boxes.infos, QStringList{QStringLiteral("i")});
    EXPECT_EQ(boxes.confirms, QStringList{QStringLiteral("c?")});
}

// No RecordingBoxes is alive here, so the default implementation answers: the line break inside
// the message goes, leaving one line on stderr, and the question is printed and answered with no.
TEST(MessageBoxesTest, DefaultWritesOneLinePerMessageAndSaysNo) {
    testing::internal::CaptureStderr();
    ShowInfo(QStringLiteral(
        "SQL Server error: Severity: 14; Message No: 18456; state: 1. \nLogin failed"));
    const bool answer = Confirm(QStringLiteral("Close?"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err, "SQL Server error: Severity: 14; Message No: 18456; state: 1. Login failed\nClose?\n");
    EXPECT_FALSE(answer);
}

}  // namespace

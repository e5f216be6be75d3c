// Bulk copies through quillon-cli bcp against quillon-server: every type with NULLs in
// native, character and format-file layouts both ways, row ranges, bad rows with an error
// file, failing batches, identity values, and the errors a user meets.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "support/local_server.h"

namespace {

// Column list of every_type and, by default, of the tables Fresh makes. Order and count matter:
// the format file checks expect 19 columns, with c_int as number 4 and c_varchar as number 15.
// Only id and c_bit refuse NULL.
const char* kColumns =
    "id int not null, c_tinyint tinyint null, c_smallint smallint null, c_int int null, "
    "c_bit bit not null, c_real real null, c_float float null, c_money money null, "
    "c_smallmoney smallmoney null, c_datetime datetime null, c_smalldatetime smalldatetime "
    "null, c_decimal decimal(12,4) null, c_numeric numeric(18,0) null, c_char char(10) null, "
    "c_varchar varchar(50) null, c_text text null, c_binary binary(6) null, c_varbinary "
    "varbinary(20) null, c_image image null";

// Rows 1 and 2 sit at the ends of several ranges (smallint -32768, int 2147483647 and -2147483648,
// datetime 1753-01-01, smalldatetime 2079-06-06 23:59). Row 3 names just the two NOT NULL columns,
// so the other 17 are NULL. Row 4 has binaries shorter than their columns. Tests rely on there
// being four rows and on their ids.
const char* kRows =
    "insert every_type values (1, 255, -32768, 2147483647, 1, 3.5, 2.5, 123456789.1234, "
    "-214748.3648, '1998-12-31 23:59:59.997', '2079-06-06 23:59', 12345678.1234, "
    "123456789012345, 'fixed', 'varying text', 'a long text value', 0x000102030405, "
    "0xdeadbeef, 0x89504e47)\n"
    "insert every_type values (2, 0, 0, -2147483648, 0, -1.25, -0.125, -98765.4321, "
    "214748.3647, '1753-01-01 00:00:00', '1900-01-01 00:00', -0.0001, -999999999999999, "
    "'it''s', 'tab-free text', 'x', 0xffffffffffff, 0x00, 0x00)\n"
    "insert every_type (id, c_bit) values (3, 0)\n"
    "insert every_type values (4, 7, 7, 7, 1, 0, 0, 0, 0, '2026-02-28 12:00:00', "
    "'2026-02-28 12:00', 0, 0, 'a', '', 'c', 0x01, 0x0102, 0x010203)\n";

// Runs the command line program as a child process against one server and compares tables by the
// text its queries print. Server and directory live for the whole suite, so tables and files
// outlast a test; a test that reuses a name calls Fresh or overwrites the file first.
class Bcp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<LocalServer>();
        if (!server_->running()) return;
        dir_ = std::make_unique<QTemporaryDir>();
        std::string out, err;
        Sql(std::string("create table every_type (") + kColumns + ")\n" + kRows, out, err);
    }
    static void TearDownTestSuite() {
        server_.reset();
        dir_.reset();
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->startError(); }

    static int Sql(const std::string& script, std::string& out, std::string& err) {
        return runProcess({QUILLON_CLI_PATH, "-S", server_->hostPort(), "-U", "sa", "-d", "master"},
                          script, out, err,
                          {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword});
    }
    // The query's output, for comparing tables.
    static std::string Query(const std::string& sql) {
        // Locals, not the members of the same names, so a query between a copy and its checks
        // leaves the copy's output in place.
        std::string out, err;
        EXPECT_EQ(Sql(sql, out, err), 0) << err;
        return out;
    }
    // Returns the exit status and leaves the streams in the members out and err, which the tests
    // read next. Server and login are added unless the arguments bring their own -S. The password
    // goes through the environment, since bcp refuses it as an argument.
    int Copy(std::vector<std::string> args) {
        std::vector<std::string> argv = {QUILLON_CLI_PATH, "bcp"};
        argv.insert(argv.end(), args.begin(), args.end());
        if (std::find(args.begin(), args.end(), "-S") == args.end())
            argv.insert(argv.end(), {"-S", server_->hostPort(), "-U", "sa"});
        return runProcess(argv, "", out, err,
                          {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword});
    }
    static std::string File(const char* name) {
        return QDir(dir_->path()).filePath(name).toStdString();
    }
    // Writes a data or format file for a copy; false when it cannot be opened.
    static bool Write(const std::string& path, const QByteArray& bytes) {
        QFile d(QString::fromStdString(path));
        if (!d.open(QIODevice::WriteOnly)) return false;
        // The bytes are flushed when d is destroyed on return, before a copy starts. A QByteArray
        // made from a plain literal ends at its first zero byte, so content with zeros needs an
        // explicit length.
        d.write(bytes);
        return true;
    }
    // What a copy wrote to a file; empty, and a failure, when it cannot be read.
    static QByteArray Read(const std::string& path) {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
        return f.readAll();
    }
    // Drops and creates in one script, so the table is empty and has these columns whatever an
    // earlier test or loop pass left behind.
    static void Fresh(const std::string& table, const char* columns = kColumns) {
        std::string out, err;
        Sql("if object_id('" + table + "') is not null drop table " + table + "\ncreate table " +
                table + " (" + columns + ")",
            out, err);
    }

    static std::unique_ptr<LocalServer> server_;
    static std::unique_ptr<QTemporaryDir> dir_;
    std::string out, err;
};

std::unique_ptr<LocalServer> Bcp::server_;
std::unique_ptr<QTemporaryDir> Bcp::dir_;

const std::string kEvery = "select * from every_type order by id";

TEST_F(Bcp, EveryTypeWithNullsRoundTripsInEachLayout) {
    struct Case {
        const char* name;
        // Given to both the out and the in copy, since the data has to be read with the layout it
        // was written in. The "\\r\\n" terminator is passed as backslash sequences, not as control
        // characters.
        std::vector<std::string> mode;
    } cases[] = {{"native", {"-n"}},
                 {"character", {"-c"}},
                 {"character with own terminators", {"-c", "-t", "|~|", "-r", "\\r\\n"}},
                 {"format file written on out", {"-f", File("every.fmt")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh("copy_type");
        const std::string data = File("every.dat");
        std::vector<std::string> args = {"master..every_type", "out", data};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        ASSERT_EQ(Copy(args), 0) << out << err;
        EXPECT_NE(out.find("4 row(s) were successfully transferred ."), std::string::npos) << out;
        // Every status line on one stream, the last one included; nothing on stderr.
        EXPECT_TRUE(out.ends_with(" record(s) per second\nData transfer completed\n") ||
                    out.ends_with(" record(s) per second \nData transfer completed\n"))
            << out;
        EXPECT_EQ(err, "");
        args = {"master..copy_type", "in", data, "-e", File("every.err")};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        ASSERT_EQ(Copy(args), 0) << out << err;
        // No row is rejected here, so no error file may appear. If one does, its text becomes the
        // failure message, and it is removed so that the next layout starts without it.
        QFile rejected(QString::fromStdString(File("every.err")));
        EXPECT_FALSE(rejected.exists())
            << (rejected.open(QIODevice::ReadOnly) ? rejected.readAll().toStdString()
                                                   : std::string());
        rejected.remove();
        EXPECT_EQ(Query("select * from copy_type order by id"), Query(kEvery));
    }
    // The last layout left its format file behind: version, column count, then one line per column
    // with file position, type, prefix length, data length, terminator, table column and name. id
    // is NOT NULL and gets prefix 0, while c_int gets 1 and c_varchar 2.
    const QByteArray text = Read(File("every.fmt"));
    EXPECT_TRUE(text.startsWith("8.0\n19\n1 SYBINT4 0 -1 \"\" 1 id\n")) << text.constData();
    // Nullable columns without a terminator get a prefix so that their NULL survives.
    EXPECT_NE(text.indexOf("4 SYBINT4 1 -1 \"\" 4 c_int\n"), -1) << text.constData();
    EXPECT_NE(text.indexOf("15 SYBCHAR 2 50 \"\" 15 c_varchar\n"), -1) << text.constData();
}

// The library sends program data for an N column unconverted: UTF-8 read as UTF-16 by the
// server was the text of every non-ASCII value loaded into nchar, nvarchar or ntext.
TEST_F(Bcp, UnicodeColumnsKeepTheirTextInEachLayout) {
    const char* columns = "id int not null, c_nchar nchar(4) null, c_nvarchar nvarchar(20) null, "
                          "c_ntext ntext null, c_varchar varchar(10) null";
    Fresh("wide_from", columns);
    std::string out, err;
    // The text mixes UTF-8 letters of one, two and three bytes with an emoji that takes two UTF-16
    // units. The nchar(4) value of row 1 has three letters, so it is also padded.
    ASSERT_EQ(Sql("insert wide_from values (1, N'h\u00e9\u20ac', N'\u00e9t\u00e9 \u65e5\u672c "
                  "\U0001F600', N'\u03b1\u03b2\u03b3', 'caf\u00e9')\n"
                  "insert wide_from values (2, NULL, NULL, NULL, NULL)\n"
                  "insert wide_from values (3, N'abcd', N'plain', N'', '')\n",
                  out, err),
              0)
        << err;
    // Converting to varbinary on the server shows the stored UTF-16 bytes, so no conversion on the
    // way to the client can hide a difference. 40 bytes hold the 20 characters of c_nvarchar;
    // ntext goes by way of nvarchar.
    const std::string bytes =
        "select id, convert(varbinary(40), c_nchar), convert(varbinary(40), c_nvarchar), "
        "convert(varbinary(40), convert(nvarchar(20), c_ntext)), c_varchar from ";
    const std::string expected = Query(bytes + "wide_from order by id");
    for (const char* mode : {"-n", "-c"}) {
        SCOPED_TRACE(mode);
        Fresh("wide_to", columns);
        const std::string data = File("wide.dat");
        ASSERT_EQ(Copy({"master..wide_from", "out", data, mode}), 0) << out << err;
        ASSERT_EQ(Copy({"master..wide_to", "in", data, mode}), 0) << out << err;
        EXPECT_EQ(Query(bytes + "wide_to order by id"), expected);
    }
}

TEST_F(Bcp, FormatFileOfAnotherProgramIsRead) {
    Fresh("names", "id int not null, name varchar(20) null");
    const std::string fmt = File("sql.fmt"), data = File("names.txt");
    // Differs from the files written here: version 9.0, SQLCHAR as type name and a collation as
    // eighth field. A comma ends id, and \r\n ends name.
    ASSERT_TRUE(Write(fmt,
                      "9.0\n2\n1 SQLCHAR 0 12 \",\" 1 id \"\"\n"
                      "2 SQLCHAR 0 20 \"\\r\\n\" 2 name SQL_Latin1_General_CP1_CI_AS\n"));
    ASSERT_TRUE(Write(data, "1,one\r\n2,\r\n3,three\r\n"));
    ASSERT_EQ(Copy({"master..names", "in", data, "-f", fmt}), 0) << out << err;
    Fresh("names_expected", "id int not null, name varchar(20) null");
    Query(
        "insert names_expected values (1, 'one')\ninsert names_expected values (2, null)\n"
        "insert names_expected values (3, 'three')");
    EXPECT_EQ(Query("select id, name from names order by id"),
              Query("select id, name from names_expected order by id"));
}

TEST_F(Bcp, FirstAndLastRowBothWays) {
    const std::string data = File("range.dat");
    // -F and -L count from 1 and include both ends, so ids 2 and 3 go out. On the way in they
    // count records of the file, so -L 1 loads its first record, id 2.
    ASSERT_EQ(Copy({"master..every_type", "out", data, "-n", "-F", "2", "-L", "3"}), 0) << err;
    EXPECT_NE(out.find("2 row(s) were successfully transferred ."), std::string::npos) << out;
    Fresh("copy_range");
    ASSERT_EQ(Copy({"master..copy_range", "in", data, "-n", "-L", "1"}), 0) << err;
    EXPECT_EQ(Query("select id from copy_range"), Query("select id from every_type where id = 2"));
}

TEST_F(Bcp, BadRowsGoToTheErrorFileUntilThereAreTooMany) {
    Fresh("numbers", "n int not null, label varchar(5) null");
    const std::string data = File("numbers.txt"), errors = File("numbers.err");
    // Record 2 has a letter for an int, and record 4 has eight characters for varchar(5). With -m
    // 2 both are tolerated: the status is 0, 3 of 5 rows load, and the log names the bad ones by
    // their place in the file.
    ASSERT_TRUE(Write(data, "1\tone\nx\tbad\n3\tthree\n4\ttoo long\n5\tfive\n"));
    ASSERT_EQ(Copy({"master..numbers", "in", data, "-c", "-m", "2", "-e", errors}), 0)
        << out << err;
    EXPECT_NE(out.find("3 row(s) were successfully transferred ."), std::string::npos) << out;
    EXPECT_EQ(Query("select n from numbers order by n"),
              Query("select 1 n union all select 3 union all select 5"));
    const QByteArray log = Read(errors);
    EXPECT_NE(log.indexOf("#@ Row 2"), -1) << log.constData();
    EXPECT_NE(log.indexOf("x\tbad"), -1);
    EXPECT_NE(log.indexOf("#@ Row 4"), -1);
    // One error more than allowed stops the copy, and it fails.
    Fresh("numbers", "n int not null, label varchar(5) null");
    EXPECT_EQ(Copy({"master..numbers", "in", data, "-c", "-m", "1"}), 1) << out;
}

TEST_F(Bcp, ARowTheServerRefusesFailsItsBatchAndTheCountSaysWhatStayed) {
    Fresh("strict", "n int not null, label varchar(5) null");
    const std::string data = File("strict.txt");
    // Record 4 has an empty n, which arrives as NULL; the server refuses it, not the program, and
    // that costs the whole batch.
    ASSERT_TRUE(Write(data, "1\ta\n2\tb\n3\tc\n\td\n5\te\n"));
    // With -b 2 rows 1 and 2 are committed, then the batch of rows 3 and 4 fails and ends the
    // copy, so row 5 does not load. With -b 1000 all five share one batch and nothing stays; the
    // query for that case returns the column n without rows.
    struct Case {
        const char* batch;
        const char* kept;
        const char* count;
    } cases[] = {{"2", "select 1 n union all select 2", "2 row(s)"},
                 {"1000", "select n from strict where 1 = 2", "0 row(s)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        Fresh("strict", "n int not null, label varchar(5) null");
        EXPECT_EQ(Copy({"master..strict", "in", data, "-c", "-b", c.batch}), 1) << out;
        EXPECT_NE(out.find("does not allow nulls"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(c.count) + " were successfully transferred ."),
                  std::string::npos)
            << out;
        EXPECT_EQ(Query("select n from strict order by n"), Query(c.kept));
    }
}

TEST_F(Bcp, BatchesEndExactlyAtTheBatchSize) {
    // The last row breaks NOT NULL, so the batch that holds it fails and the batches
    // before it stay.
    struct Case {
        // kept is (rows - 1) / batch * batch, the whole batches before the last row. For 1001 rows
        // and -b 999 that is 1000 / 999 = 1 batch, so 999 rows; for 1000 rows and -b 1000 it is
        // 999 / 1000 = 0, because the bad row completes the first batch.
        int rows;
        const char* batch;
        int kept;
    } cases[] = {{1001, "999", 999}, {1001, "1000", 1000}, {1001, "1001", 0},
                 {1000, "1000", 0},  {1000, "999", 999},   {3, "1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, -b " + c.batch);
        std::string text;
        for (int i = 1; i < c.rows; ++i) text += std::to_string(i) + "\tx\n";
        text += "\tlast\n";
        const std::string data = File("batches.txt");
        ASSERT_TRUE(Write(data, text.c_str()));
        Fresh("batches", "n int not null, label varchar(5) null");
        EXPECT_EQ(Copy({"master..batches", "in", data, "-c", "-b", c.batch}), 1) << out;
        EXPECT_NE(out.find(std::to_string(c.kept) + " row(s) were successfully transferred ."),
                  std::string::npos)
            << out;
        EXPECT_EQ(Query("select count(*) from batches"), Query("select " + std::to_string(c.kept)));
    }
}

TEST_F(Bcp, ABadValueIsABadRowForEveryType) {
    // The middle one of three rows is unreadable, so a pass shows that reading resumes at the
    // right record after it. No -m is given and the status is still 0, as one bad row is within
    // the default allowance.
    struct Case {
        const char* type;
        const char* good1;
        const char* bad;
        const char* good3;
    } cases[] = {
        {"image", "0a0b", "zz", "0c"},
        {"varbinary(10)", "0a0b", "zz", "0c"},
        {"binary(4)", "0a0b", "0xq1", "0c"},
        {"int", "1", "x", "3"},
        {"datetime", "2026-01-02 03:04:05", "not a date", "1999-12-31"},
        {"decimal(10,2)", "1.5", "1.2.3", "-7"},
        {"money", "2.25", "$$", "3"},
        {"float", "1e3", "e", "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Fresh("bad_value", (std::string("id int not null, v ") + c.type + " null").c_str());
        const std::string data = File("bad_value.txt"), errors = File("bad_value.err");
        QFile::remove(QString::fromStdString(errors));
        ASSERT_TRUE(Write(
            data,
            (std::string("1\t") + c.good1 + "\n2\t" + c.bad + "\n3\t" + c.good3 + "\n").c_str()));
        EXPECT_EQ(Copy({"master..bad_value", "in", data, "-c", "-e", errors}), 0) << out << err;
        EXPECT_NE(out.find("2 row(s) were successfully transferred ."), std::string::npos) << out;
        EXPECT_EQ(Query("select id from bad_value order by id"),
                  Query("select 1 id union all select 3"));
        const QByteArray log = Read(errors);
        EXPECT_NE(log.indexOf("#@ Row 2"), -1) << log.constData();
        EXPECT_EQ(log.indexOf("#@ Row 1"), -1) << log.constData();
        EXPECT_EQ(log.indexOf("#@ Row 3"), -1) << log.constData();
    }
}

TEST_F(Bcp, EmptyAndNullStayApartInEveryLayout) {
    const char* columns =
        "id int not null, vb varbinary(10) null, im image null, vc varchar(10) null, "
        "tx text null, bn varbinary(10) not null";
    Fresh("empties", columns);
    // Row 1 is empty in every column but id, row 2 is NULL wherever NULL is allowed, and row 3 is
    // filled. bn is NOT NULL, so row 2 gives it 0x01.
    Query(
        "insert empties values (1, 0x, 0x, '', '', 0x)\n"
        "insert empties values (2, null, null, null, null, 0x01)\n"
        "insert empties values (3, 0x01, 0x02, 'a', 'b', 0x03)");
    // datalength gives 0 for an empty value and NULL for NULL, so the two differ in the output
    // even where the values might print alike.
    const std::string lengths =
        "select id, datalength(vb), datalength(im), datalength(vc), datalength(tx), "
        "datalength(bn) from ";
    struct Case {
        const char* name;
        std::vector<std::string> mode;
    } cases[] = {
        {"native", {"-n"}}, {"character", {"-c"}}, {"format file", {"-f", File("empties.fmt")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this file the out copy writes a new one; a file already there would be used as
        // the layout instead.
        QFile::remove(QString::fromStdString(File("empties.fmt")));
        const std::string data = File("empties.dat");
        std::vector<std::string> args = {"master..empties", "out", data};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        ASSERT_EQ(Copy(args), 0) << out << err;
        Fresh("empties_copy", columns);
        args = {"master..empties_copy", "in", data};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        ASSERT_EQ(Copy(args), 0) << out << err;
        EXPECT_EQ(Query(lengths + "empties_copy order by id"),
                  Query(lengths + "empties order by id"));
    }
}

TEST_F(Bcp, LengthPrefixBeyondTheColumnOrTheFileStopsWithTheRow) {
    // The bytes are native records: a four-byte little-endian id, a length prefix (4 bytes for
    // text, 2 for varchar and varbinary, 1 for int), then the data. \x1e\x00 says 30 where the
    // column takes 5. Sizes are given because the content has zero bytes, and literals are split
    // because a hex escape would take in a following letter such as a.
    struct Case {
        const char* name;
        const char* columns;
        QByteArray bytes;
        const char* text;
    } cases[] = {
        // 14 bytes whose text prefix says 2 GB: an error, not 2 GB of memory.
        {"text prefix past the end of the file", "id int not null, t text null",
         QByteArray("\x01\x00\x00\x00\xff\xff\xff\x7f"
                    "abcdef",
                    14),
         "row 1"},
        {"varchar prefix longer than the column", "id int not null, v varchar(5) null",
         QByteArray("\x01\x00\x00\x00\x02\x00"
                    "ab"
                    "\x02\x00\x00\x00\x1e\x00",
                    14) +
             QByteArray(30, 'x'),
         "row 2"},
        {"varbinary prefix longer than the column", "id int not null, v varbinary(2) null",
         QByteArray("\x01\x00\x00\x00\x03\x00"
                    "abc",
                    9),
         "row 1"},
        {"int prefix longer than an int", "id int not null, n int null",
         QByteArray("\x01\x00\x00\x00\x09"
                    "123456789",
                    14),
         "row 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh("prefixes", c.columns);
        const std::string data = File("prefixes.dat");
        ASSERT_TRUE(Write(data, c.bytes));
        // Under a limit far below what the prefix asks for: a copy that believed it would
        // fail to allocate instead of saying what is wrong.
        std::vector<std::string> argv = {"/bin/sh",
                                         "-c",
                                         "ulimit -v 1500000; exec \"$0\" \"$@\"",
                                         QUILLON_CLI_PATH,
                                         "bcp",
                                         "master..prefixes",
                                         "in",
                                         data,
                                         "-n",
                                         "-S",
                                         server_->hostPort(),
                                         "-U",
                                         "sa"};
        // sh -c takes the argument after the script as $0 and the rest as $@, and exec replaces
        // the shell, so the status is the program's own. ulimit -v counts in kilobytes: about 1.5
        // GB, less than the 2 GB the text prefix names.
        EXPECT_EQ(runProcess(argv, "", out, err,
                             {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword}),
                  1)
            << out << err;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_NE(out.find("length prefix"), std::string::npos) << out;
        EXPECT_EQ(out.find("-1 row(s)"), std::string::npos) << out;
        // Looks at ids above 1, because the varchar case has a valid first row and its fate is not
        // tested here.
        EXPECT_EQ(Query("select count(*) from prefixes where id > 1"), Query("select 0"));
    }
}

// A one-byte prefix: NULL is 0xFF as the reading side takes it (0 is the empty text), and a
// value it cannot give the length of stops the copy instead of garbling the file.
TEST_F(Bcp, OneBytePrefixKeepsNullAndRefusesWhatItCannotSay) {
    Fresh("short_prefix", "id int not null, v varchar(300) null");
    // 254 is the longest length the single byte can state, since 0xFF is taken by NULL; a value of
    // 255 would be read back as NULL.
    Query(
        "insert short_prefix values (1, '')\ninsert short_prefix values (2, null)\n"
        "insert short_prefix values (3, 'abc')\n"
        "insert short_prefix values (4, replicate('x', 254))");
    const std::string fmt = File("short.fmt"), data = File("short.dat");
    // Written before the out copy, which therefore takes its layout from it; the third field of
    // the line for v is the prefix length, 1.
    ASSERT_TRUE(Write(fmt, "8.0\n2\n1 SYBINT4 0 -1 \"\" 1 id\n2 SYBCHAR 1 300 \"\" 2 v\n"));
    ASSERT_EQ(Copy({"master..short_prefix", "out", data, "-f", fmt}), 0) << out << err;
    Fresh("short_copy", "id int not null, v varchar(300) null");
    ASSERT_EQ(Copy({"master..short_copy", "in", data, "-f", fmt}), 0) << out << err;
    const std::string lengths = "select id, datalength(v) from ";
    EXPECT_EQ(Query(lengths + "short_copy order by id"),
              Query(lengths + "short_prefix order by id"));

    Query("insert short_prefix values (5, replicate('y', 255))");
    EXPECT_EQ(Copy({"master..short_prefix", "out", data, "-f", fmt}), 1) << out << err;
    EXPECT_NE(out.find("more than a 1-byte length prefix can give"), std::string::npos) << out;
}

TEST_F(Bcp, PreserveIdentityKeepsTheFileValues) {
    Fresh("ident", "id int identity(1, 1) not null, name varchar(20) null");
    const std::string data = File("ident.txt");
    ASSERT_TRUE(Write(data, "40\tforty\n50\tfifty\n"));
    // Without -E the server numbers the rows itself, so 40 and 50 from the file become 1 and 2.
    // With -E the same file keeps its values, and the table ends with 1, 2, 40 and 50.
    ASSERT_EQ(Copy({"master..ident", "in", data, "-c"}), 0) << out << err;
    ASSERT_EQ(Copy({"master..ident", "in", data, "-c", "-E"}), 0) << out << err;
    EXPECT_EQ(Query("select id from ident order by id"),
              Query("select 1 id union all select 2 union all select 40 union all select 50"));
}

TEST_F(Bcp, ErrorsAUserMeets) {
    // id alone needs four bytes, so the data ends inside the first field. The missing format file
    // case uses this file too: its data file has to exist so that its absence is not what gets
    // reported.
    ASSERT_TRUE(Write(File("layout.dat"), "\x04\x01"));  // a native record cut short
    Fresh("copy_layout");
    struct Case {
        const char* name;
        // /dev/full is a Linux device on which writes fail as on a full disk.
        std::vector<std::string> args;
        // 1 stands for a copy that failed, 2 for a command line that was refused.
        int status;
        const char* text;
    } cases[] = {
        {"missing table",
         {"master..no_such_table", "out", File("x.dat"), "-c"},
         1,
         "Invalid object name"},
        {"missing data file",
         {"master..every_type", "in", File("none.dat"), "-c"},
         1,
         "Data file not found"},
        {"missing format file",
         {"master..every_type", "in", File("layout.dat"), "-f", File("none.fmt")},
         1,
         "Format file not found"},
        {"wrong layout",
         {"master..copy_layout", "in", File("layout.dat"), "-n"},
         1,
         "Unexpected EOF"},
        {"full disk",
         {"master..every_type", "out", "/dev/full", "-n"},
         1,
         "I/O error while writing bcp data-file"},
        {"no direction",
         {"master..every_type", "sideways", File("x.dat"), "-c"},
         2,
         "the direction is in or out"},
        {"no format", {"master..every_type", "out", File("x.dat")}, 2, "one of -n, -c and -f"},
        {"password on the command line",
         {"master..every_type", "out", File("x.dat"), "-c", "-P", "pw"},
         2,
         "not taken from the command line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Copy(c.args), c.status) << out << err;
        EXPECT_NE((out + err).find(c.text), std::string::npos) << out << err;
    }
    EXPECT_EQ(Query("select count(*) from copy_layout"), Query("select 0"));
}

// A sql_variant goes into a character file as the text of its base type. A value that the
// library garbles (one that follows a text value in the same column) stops the copy with a
// reason rather than going out wrong.
TEST_F(Bcp, VariantsGoOutAsTheTextOfTheirBaseType) {
    Fresh("variants", "id int not null, v sql_variant null");
    // Order matters: rows 1 to 3 come before the text in row 4, so no value follows a text value
    // and the copy succeeds. NULL goes out as an empty field.
    Query(
        "insert variants values (1, cast(5 as sql_variant))\n"
        "insert variants values (2, null)\n"
        "insert variants values (3, cast(-2.5 as sql_variant))\n"
        "insert variants values (4, cast(N'ab\xC3\xA9' as sql_variant))");
    ASSERT_EQ(Copy({"master..variants", "out", File("variants.txt"), "-c"}), 0) << out << err;
    EXPECT_EQ(Read(File("variants.txt")), QByteArray("1\t5\n2\t\n3\t-2.5\n4\tab\xC3\xA9\n"));
    // An int after the text of row 4 is the case that cannot be read; the message then names the
    // row and the column.
    Query("insert variants values (5, cast(7 as sql_variant))");
    EXPECT_NE(Copy({"master..variants", "out", File("variants.txt"), "-c"}), 0);
    EXPECT_NE(
        (out + err).find("Row 5: the base type of the sql_variant in column v cannot be read"),
        std::string::npos)
        << out << err;
}

}  // namespace

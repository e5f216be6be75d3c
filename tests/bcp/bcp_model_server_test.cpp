// The format grid filled from real tables, the formats the grid sends, and the transfer code
// itself (status lines, options, the clock) on a bulk-copy connection to quillon-server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/recording_boxes.h"
#include "bcp/format_model.h"
#include "bcp/transfer.h"
#include "dblib/bulk_copy.h"
#include "startup/start_up.h"
#include "support/local_server.h"
#include "support/sa_login.h"

namespace {

// Collects the status lines of a transfer in order. ClearStatus empties the list, so after a
// second transfer it holds that transfer's lines alone.
class StatusLines : public TransferView {
public:
    void ClearStatus() override { lines.clear(); }
    void AddStatusLine(const QString& line) override { lines << line; }
    QStringList lines;
};

class BcpModel : public ::testing::Test {
protected:
    // One server serves the whole suite, so it is started and its tables are built once. When it
    // does not run, the tables are skipped and SetUp fails each test with the start error.
    static void SetUpTestSuite() {
        server_ = std::make_unique<LocalServer>();
        if (!server_->running()) return;
        std::string out, err;
        std::string columns;
        // Builds "c1 int null, c2 int null, ..." up to c25, enough to show the grid growing with
        // the column count.
        for (int i = 1; i <= 25; ++i)
            columns += (i > 1 ? ", c" : "c") + std::to_string(i) + " int null";
        runProcess(
            {QUILLON_CLI_PATH, "-S", server_->hostPort(), "-U", "sa"},
            "create table kinds (a int not null, b varchar(12) null, c text null, "
            "d image null, e decimal(10,2) null, f binary(4) null, g datetime null, "
            "h money null, i bigint null)\n"
            "create table wide (" +
                columns +
                ")\n"
                "insert kinds (a, b) values (1, 'one')\ninsert kinds (a, b) values (2, 'two')\n"
                "insert kinds (a, b) values (3, 'three')\n",
            out, err, {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword});
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(server_->running()) << server_->startError();
        // The function-local static runs the start-up once for the process, though SetUp runs
        // before each test; a failure is remembered and fails the later tests too.
        static bool started = StartUpServerAccess();
        ASSERT_TRUE(started);
        connection_ = OpenAsSa(*server_, ConnectionVariant::BulkCopy);
        ASSERT_NE(connection_, nullptr);
    }
    QString File(const char* name) { return QDir(dir_.path()).filePath(QString::fromLatin1(name)); }

    static std::unique_ptr<LocalServer> server_;
    QTemporaryDir dir_;
    RecordingBoxes boxes_;
    // Declared last, so it is destroyed first: the connection goes while boxes_ still catches
    // messages and dir_ still exists.
    OwnedConnection connection_;
};

std::unique_ptr<LocalServer> BcpModel::server_;

TEST_F(BcpModel, GridRowsFromTheTablesColumns) {
    FormatModel m;
    ASSERT_TRUE(FillFormatGrid(m, connection_, "master..kinds"));
    EXPECT_EQ(m.ColumnCount, 9);
    // Ten rows more than the table has columns: 9 + 10 = 19 here and 25 + 10 = 35 for wide. The
    // columns fill the rows from 1, so row 10 is the first blank one.
    EXPECT_EQ(m.grid.RowCount(), 19);
    // Name, type, prefix length, data length, terminator and table column. bigint, which the type
    // list lacks, shows as "error" with prefix -1.
    const char* rows[][6] = {
        {"a", "int", "0", "4", "", "1"},      {"b", "char", "0", "12", "", "2"},
        {"c", "text", "4", "0", "", "3"},     {"d", "image", "4", "0", "", "4"},
        {"e", "decimal", "1", "9", "", "5"},  {"f", "binary", "2", "4", "", "6"},
        {"g", "datetime", "0", "8", "", "7"}, {"h", "money", "0", "8", "", "8"},
        {"i", "error", "-1", "8", "", "9"},
    };
    for (int r = 1; r <= 9; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(m.grid.Cell(r, c), rows[r - 1][c]) << r << "," << c;
    EXPECT_EQ(m.grid.Cell(10, 0), "");
    FormatModel wide;
    ASSERT_TRUE(FillFormatGrid(wide, connection_, "master..wide"));
    EXPECT_EQ(wide.grid.RowCount(), 35);
    FormatModel missing;
    EXPECT_FALSE(FillFormatGrid(missing, connection_, "master..no_such_table"));
    EXPECT_FALSE(boxes_.infos.isEmpty());  // the server's error
}

TEST_F(BcpModel, GridChecksBeforeSending) {
    FormatModel m;
    m.format = kFormatCustom;
    ASSERT_TRUE(FillFormatGrid(m, connection_, "master..kinds"));
    // bcp_colfmt needs a bcp_init on the same connection before it, so the copy is opened before
    // the grid's formats are sent.
    ASSERT_TRUE(BcpInit(connection_, "master..kinds", File("k.dat"), {}, DB_OUT));
    m.grid.SetCell(3, ColPrefix, "0");  // text: no length, prefix or terminator
    EXPECT_FALSE(BuildColumnFormats(m, connection_));
    EXPECT_EQ(boxes_.errors.takeLast(),
              "You must specify either a terminator, lenght or prefix length for columns: c");
    m.grid.SetCell(3, ColPrefix, "4");
    // 51 is one over the limit, and the 50 set further down is the longest accepted. takeLast
    // removes each expected error, so the final comparison sees just those of the last build.
    m.grid.SetCell(2, ColTerm, QString(51, '|'));
    EXPECT_FALSE(BuildColumnFormats(m, connection_));
    EXPECT_EQ(boxes_.errors.takeLast(), "The terminator of column b is longer than 50 bytes.");
    m.grid.SetCell(2, ColTerm, QString(50, '|'));
    m.WriteFormatFile = true;
    m.formatFile = File("k.fmt");
    EXPECT_TRUE(BuildColumnFormats(m, connection_));
    // bigint has no name in the type list: that row alone is refused, the others are sent.
    EXPECT_EQ(boxes_.errors,
              QStringList({"Type not found in GetTypeNum", "Call to bcp_colfmt failed"}));
    QFile fmt(m.formatFile);
    ASSERT_TRUE(fmt.open(QIODevice::ReadOnly));
    EXPECT_NE(fmt.readAll().indexOf("2 SYBCHAR 0 12 \"" + QByteArray(50, '|') + "\" 2 b"), -1);
}

TEST_F(BcpModel, TransferLinesOptionsAndClock) {
    StatusLines status;
    BcpTransfer transfer(connection_, status);
    std::int64_t now = 0;
    // The first call returns 0 and later ones 90'000 milliseconds, which print as 1 minute, 30
    // seconds and 0 milliseconds; 2 rows in 90 seconds come out as a rate of 0.
    transfer.clock = [&] {
        const std::int64_t t = now;
        now = 90'000;  // the copy takes a minute and a half
        return t;
    };
    FormatModel m;
    m.format = kFormatCharacter;
    ASSERT_TRUE(FillFormatGrid(m, connection_, "master..kinds"));
    TransferInputs in;
    in.table = "master..kinds";
    in.dataFile = File("kinds.txt");
    in.direction = DB_OUT;
    in.firstRow = "abc";  // sent as 1
    in.lastRow = "2";
    ASSERT_TRUE(transfer.Finish(in, m));
    EXPECT_EQ(status.lines,
              QStringList({"Bulk/Copy program started", "Copying data. Please wait...",
                           QString(36, '-'), "2 row(s) were successfully transferred .",
                           "Clock Time: 1 minute(s), 30 second(s) and 0 milliseconds.",
                           "Avg Transfer rate: 0 record(s) per second"}));
    EXPECT_EQ(boxes_.infos, QStringList{"Data transfer completed"});
    QFile data(in.dataFile);
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    // NULL goes out as an empty field: after "one" come seven tabs for the seven NULL columns c to
    // i, then the row end.
    EXPECT_TRUE(data.readAll().startsWith("1\tone\t\t\t\t\t\t\t\n2\ttwo\t"));

    // A table that is not there: the server's report, no statistics, no success.
    boxes_.infos.clear();
    in.table = "master..gone";
    now = 0;
    EXPECT_FALSE(transfer.Finish(in, m));
    // These are the two opening lines; the dashes and the figures follow only when the copy
    // succeeds.
    EXPECT_EQ(status.lines.size(), 2);
    ASSERT_EQ(boxes_.infos.size(), 1);
    EXPECT_TRUE(boxes_.infos[0].contains("Invalid object name")) << boxes_.infos[0].toStdString();
}

}  // namespace

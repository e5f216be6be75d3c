#include <gtest/gtest.h>

#include <map>

#include "../base/recording_boxes.h"
#include "dblib/metadata.h"
#include "dblib/query_options.h"
#include "dblib/result_grid.h"
#include "server_session.h"

namespace {

// A grid widget's contents.
class PlainGrid : public GridModel {
public:
    int RowCount() const override { return rows; }
    int ColumnCount() const override { return columns; }
    void SetRowCount(int r) override { rows = r; }
    void SetColumnCount(int c) override { columns = c; }
    void SetCell(int column, int row, const QString& text) override { cells[{column, row}] = text; }
    void SetColumnWidth(int column, int pixels) override { widths[column] = pixels; }
    QString Cell(int column, int row) const {
        auto it = cells.find({column, row});
        return it == cells.end() ? QString() : it->second;
    }
    int DataRows() const {
        int n = 0;
        for (int r = 1; r < rows; ++r)
            if (!Cell(0, r).isEmpty()) ++n;
        return n;
    }
    int rows = 0, columns = 0;
    std::map<std::pair<int, int>, QString> cells;
    std::map<int, int> widths;
};

class Metadata : public ServerSession {};

TEST_F(Metadata, RunQueryToListGivesOneLinePerRow) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QStringList list{"left over"};
    RunQueryToList(c, "select 1 as n union all select 2 union all select 3", list, true);
    EXPECT_EQ(list, QStringList(
                        {"1" + QString(11, ' '), "2" + QString(11, ' '), "3" + QString(11, ' ')}));
}

TEST_F(Metadata, RunQueryToListWithoutRows) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QStringList list;
    RunQueryToList(c, "select 1 as n where 1 = 2", list, true);
    EXPECT_TRUE(list.isEmpty());
    QueryOptions o;
    o.NoCount = true;
    ApplyQueryOptions(c, o);
    RunQueryToList(c, "select 1 as n where 1 = 2", list, true);
    EXPECT_EQ(list, QStringList({QString::fromUtf8(kNoDataNotice.data(), kNoDataNotice.size())}));
}

TEST_F(Metadata, RejectedStatementIsReportedUnlessQuiet) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    RegisterMessageTarget(c, nullptr);  // a connection no window holds: messages are only stored
    RecordingBoxes boxes;
    QStringList list;
    RunQueryToList(c, "select * from no_such_table", list, false);
    EXPECT_TRUE(list.isEmpty());
    ASSERT_EQ(boxes.infos.size(), 1);
    EXPECT_TRUE(boxes.infos[0].startsWith("SQL Server error: Severity: "));
}

TEST_F(Metadata, DatabaseListHoldsMaster) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QStringList list;
    GetDatabaseList(c, list);
    QStringList names;
    for (const auto& l : list) names << l.trimmed();
    EXPECT_TRUE(names.contains("master")) << names.join(',').toStdString();
}

// Awkward names go in as quoted identifiers and literals.
struct TableName {
    QString name;
};

void PrintTo(const TableName& t, std::ostream* os) {
    *os << t.name.toStdString();
}

class AwkwardNames : public ServerSession, public ::testing::WithParamInterface<TableName> {};

TEST_P(AwkwardNames, ColumnsAndIdentity) {
    const QString& name = GetParam().name;
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QString quoted = QuoteIdentifier(name);
    QStringList ignore;
    RunQueryToList(
        c,
        "create table " + quoted + " (id int identity(1,1), first_name varchar(20), amount money)",
        ignore, true);
    QList<ColumnDesc> columns;
    ASSERT_TRUE(GetTableColumns(c, name, &columns, true));
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].Name, "id");
    EXPECT_EQ(columns[0].TypeName, "int");
    EXPECT_EQ(columns[1].Name, "first_name");
    EXPECT_EQ(columns[1].Type, 47);
    EXPECT_EQ(columns[1].Length, 20);
    EXPECT_EQ(columns[2].TypeName, "money");
    EXPECT_EQ(GetIdentityColumn(c, name), "id");
    EXPECT_EQ(GetIdentityColumn(c, "master.." + name), "id");
    // The connection is free for the next statement.
    QStringList list;
    RunQueryToList(c, "select 1 as n", list, true);
    EXPECT_EQ(list.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Names, AwkwardNames,
                         ::testing::Values(TableName{"plain"}, TableName{"o'brien"},
                                           TableName{"my table"}, TableName{"odd]name"}));

TEST_F(Metadata, NoIdentityColumnAndNoTable) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QStringList ignore;
    RunQueryToList(c, "create table noident (a int)", ignore, true);
    EXPECT_EQ(GetIdentityColumn(c, "noident"), "");
    QList<ColumnDesc> columns;
    EXPECT_FALSE(GetTableColumns(c, "no_such_table", &columns, true));
    EXPECT_FALSE(GetTableColumns(c, "noident", nullptr, true));
}

TEST_F(Metadata, GridBrowseHonoursTheLimitAndLiftsIt) {
    Connection c = Open();
    ASSERT_NE(c, nullptr);
    QStringList ignore;
    RunQueryToList(c, "create table browsed (first_name int)", ignore, true);
    std::string inserts;
    for (int i = 1; i <= 150; ++i) inserts += "insert browsed values (" + std::to_string(i) + ")\n";
    Run(c, inserts, ShowAll());
    // A limit that was in force before is lifted too.
    QueryOptions before;
    before.RowCount = 3;
    ApplyQueryOptions(c, before);
    PlainGrid grid;
    RunQueryToGrid(c, "select * from browsed", grid, 100, true);
    EXPECT_EQ(grid.Cell(0, 0), "first name");
    EXPECT_EQ(grid.widths[0], 100);
    EXPECT_EQ(grid.Cell(0, 1), "1");
    EXPECT_EQ(grid.DataRows(), 100);
    EXPECT_EQ(grid.RowCount(), 110);
    QStringList list;
    RunQueryToList(c, "select * from browsed", list, true);
    EXPECT_EQ(list.size(), 150);
    // A rejected batch lifts it as well.
    RunQueryToGrid(c, "select * from no_such_table", grid, 100, true);
    RunQueryToList(c, "select * from browsed", list, true);
    EXPECT_EQ(list.size(), 150);
}

}  // namespace

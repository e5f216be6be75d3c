// The Zevozi ROD wizard offscreen: the checks and paths of its pages, the owner in the table
// label, and transfers with their status memo, against a real quillon-server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ui/bcp/bcp_wizard.h"
#include "ui/support/ui_session.h"

namespace {

// The desktop program's boxes let the UI thread handle what waits for it (the worker's error
// lines) while a copy runs; these record and do the same.
class PumpingBoxes : public UiBoxes {
public:
    // processEvents handles what is queued and returns, so a queued close or timer can run inside
    // the call that is copying.
    void ProcessPendingMessages() override { QCoreApplication::processEvents(); }
};

// Gives each test a fresh wizard, registered through SetBcpWizardWindow, and sa's login to the
// test server. The tests drive it through its click handlers and find its widgets by object name.
// A test that replaces wizard_ has to register the new one as well.
class Wizard : public UiSession {
protected:
    void SetUp() override {
        UiSession::SetUp();
        // Assignment alone would construct the new boxes before destroying the old ones; the reset
        // makes the old destructor run first, so the two never exist side by side.
        boxes_.reset();
        boxes_ = std::make_unique<PumpingBoxes>();
        std::string out, err;
        // The tables are made by the first test that gets here and stay for the later ones;
        // creating them twice would fail on the existing names. wiz_rows gets the identity values
        // 1 to 3, with a null name in row 3, and the copy tests count on exactly these rows.
        static bool made = false;
        if (!made) {
            made = true;
            runProcess({QUILLON_CLI_PATH, "-S", server_->hostPort(), "-U", "sa"},
                       "create table wiz_rows (id int identity not null, name varchar(20) null)\n"
                       "create table wiz_copy (id int identity not null, name varchar(20) null)\n"
                       "create table wiz_strict (id int not null, name varchar(20) null)\n"
                       "go\ncreate view wiz_view as select name from wiz_rows\n"
                       "insert wiz_rows values ('one')\ninsert wiz_rows values ('two')\n"
                       "insert wiz_rows values (null)\n",
                       out, err, {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword});
        }
        SetLoginText(sa_.UserName, QStringLiteral("sa"));
        SetLoginText(sa_.Password, QString::fromLatin1(LocalServer::kSaPassword));
        SetLoginText(sa_.ServerName, QString::fromStdString(server_->hostPort()));
        wizard_ = std::make_unique<TfrmBCP>();
        SetBcpWizardWindow(wizard_.get());
    }
    void TearDown() override {
        // The registration is cleared before the wizard is destroyed, so it never points to a dead
        // window, and the wizard is gone before the session is torn down.
        SetBcpWizardWindow(nullptr);
        wizard_.reset();
        UiSession::TearDown();
    }
    // Finds a widget by its object name and type. gtest's ASSERT needs a function returning void,
    // so a wrong name is recorded with EXPECT and null is returned.
    template <class T>
    T* W(const char* name) {
        T* w = wizard_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The object name of the page on top, such as "tbMain" or "tbSummary"; the tests follow the
    // wizard's path by it.
    QString Page() { return W<QStackedWidget>("pgcMain")->currentWidget()->objectName(); }
    // Calls the handler directly and not through the button, so it runs even when the button is
    // disabled; tests that care check isEnabled themselves.
    void Next() { wizard_->btnNextClick(); }
    void Back() { wizard_->btnBackClick(); }
    // From the first page with the existing login to the table page.
    void ToTablePage(bool out) {
        wizard_->PrepareWizard(&sa_);
        (out ? W<QPushButton>("btnOut") : W<QPushButton>("btnIn"))->setChecked(true);
        Next();
        // A failed ASSERT leaves this helper only, not the calling test. The box errors are
        // printed because a failed login or check would show up there.
        ASSERT_EQ(Page(), "tbSelTable") << boxes_->errors.join('|').toStdString();
    }
    // Goes down three levels, database, folder and table, comparing full names. Making the node
    // current sets off the same selection handling as a click, which is what fills the table
    // label.
    void PickTable(const QString& database, const QString& table,
                   const QString& folder = "Tables") {
        auto* tree = W<QTreeWidget>("trvMain");
        auto found = tree->findItems(database, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty());
        found[0]->setExpanded(true);
        QTreeWidgetItem* node = nullptr;
        for (int k = 0; k < found[0]->childCount(); ++k)
            if (found[0]->child(k)->text(0) == folder)
                for (int j = 0; j < found[0]->child(k)->childCount(); ++j)
                    if (found[0]->child(k)->child(j)->text(0) == table)
                        node = found[0]->child(k)->child(j);
        ASSERT_NE(node, nullptr) << table.toStdString();
        tree->setCurrentItem(node);
    }
    // Only builds a path in the session's directory; the file need not exist, and the tests for
    // missing files rely on that.
    QString File(const char* name) {
        return QDir(dir_->path()).filePath(QString::fromLatin1(name));
    }
    // One entry for each memo line. An empty memo still gives one empty entry, so a size of 1 does
    // not prove that anything was written.
    QStringList Memo() { return W<QPlainTextEdit>("txtStatus")->toPlainText().split('\n'); }

    // Handed to PrepareWizard by pointer; being declared before wizard_, it is destroyed after it.
    LoginInfo sa_;
    std::unique_ptr<TfrmBCP> wizard_;
};

TEST_F(Wizard, LoginPageChecks) {
    // Each row expects at most one message. The first row has its direction pressed, so only the
    // missing user name can stop it; the next two get past the user name and stop at the
    // direction.
    struct Case {
        const char* name;
        bool existingLogin;
        bool trusted;
        const char* user;
        const char* direction;  // "", "in", "out"
        const char* error;
        const char* info;
        const char* page;
    } cases[] = {
        {"new values need a user name", false, false, "", "in", "Please specify the User Name", "",
         "tbMain"},
        // The trusted login has no user name to give; it stops at the direction here.
        {"trusted needs none", false, true, "", "", "",
         "Please select the direction. Click on the IN or the OUT button", "tbMain"},
        {"existing login needs none", true, false, "", "", "",
         "Please select the direction. Click on the IN or the OUT button", "tbMain"},
        {"existing login goes on", true, false, "", "out", "", "", "tbSelTable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wizard for each row, so that no pressed button or typed text carries over from the
        // row before.
        wizard_ = std::make_unique<TfrmBCP>();
        SetBcpWizardWindow(wizard_.get());
        boxes_->errors.clear();
        boxes_->infos.clear();
        // Without a login to take over, the choice of existing parameters must be both disabled
        // and unchecked.
        wizard_->PrepareWizard(c.existingLogin ? &sa_ : nullptr);
        EXPECT_EQ(W<QRadioButton>("rdbExistingParam")->isEnabled(), c.existingLogin);
        EXPECT_EQ(W<QRadioButton>("rdbExistingParam")->isChecked(), c.existingLogin);
        W<QCheckBox>("chkTrusted")->setChecked(c.trusted);
        // setChecked does not emit clicked, so the handler is called by hand to let the page react
        // to the box.
        wizard_->chkTrustedClick();
        W<QLineEdit>("txtUID")->setText(QString::fromLatin1(c.user));
        if (QString(c.direction) == "in") W<QPushButton>("btnIn")->setChecked(true);
        if (QString(c.direction) == "out") W<QPushButton>("btnOut")->setChecked(true);
        Next();
        // Joining the whole list also catches an unexpected second message, which would show up as
        // "first|second".
        EXPECT_EQ(boxes_->errors.join('|'), QString::fromLatin1(c.error));
        EXPECT_EQ(boxes_->infos.join('|'), QString::fromLatin1(c.info));
        EXPECT_EQ(Page(), c.page);
    }
}

TEST_F(Wizard, DirectionChoosesTheFoldersAndBackRebuildsTheTree) {
    ToTablePage(false);
    auto* tree = W<QTreeWidget>("trvMain");
    auto master = tree->findItems("master", Qt::MatchExactly);
    ASSERT_FALSE(master.isEmpty());
    // Copying in offers a single folder, copying out a second one for views.
    EXPECT_EQ(master[0]->childCount(), 1);
    Back();
    EXPECT_EQ(Page(), "tbMain");
    EXPECT_FALSE(W<QPushButton>("btnBack")->isEnabled());
    W<QPushButton>("btnOut")->setChecked(true);
    Next();
    // Looked up again, because the tree was rebuilt on the way back and the earlier item pointer
    // must not be used any more.
    master = tree->findItems("master", Qt::MatchExactly);
    ASSERT_FALSE(master.isEmpty());
    ASSERT_EQ(master[0]->childCount(), 2);
    EXPECT_EQ(master[0]->child(1)->text(0), "Views");
    PickTable("master", "wiz_view", "Views");
    // With no owner given, the place between the two dots stays empty.
    EXPECT_EQ(W<QLabel>("lblTableName")->text(), "master..wiz_view");
    // A database or folder node leaves the label alone.
    tree->setCurrentItem(master[0]);
    EXPECT_EQ(W<QLabel>("lblTableName")->text(), "master..wiz_view");
}

TEST_F(Wizard, OwnerOfTheTableLabel) {
    ToTablePage(true);
    auto* label = W<QLabel>("lblTableName");
    // With no table selected there is nothing to put an owner on, so the label must keep its text.
    wizard_->OwnerNameEntered("clerk");
    EXPECT_EQ(label->text(), "Not Selected");
    PickTable("master", "wiz_rows");
    // The steps build on each other: every owner replaces the one before instead of being added to
    // it, and an empty one brings back the double dot.
    const std::pair<const char*, const char*> steps[] = {{"clerk", "master.clerk.wiz_rows"},
                                                         {"dbo", "master.dbo.wiz_rows"},
                                                         {"", "master..wiz_rows"}};
    for (auto [owner, text] : steps) {
        wizard_->OwnerNameEntered(owner);
        EXPECT_EQ(label->text(), text);
    }
}

TEST_F(Wizard, TableAndOptionPagesChecksAndPaths) {
    ToTablePage(false);
    Next();
    // takeLast removes the message it reads, so each check sees the message of its own step. The
    // page asks for the table first, then for a file name, and only then looks for the file.
    EXPECT_EQ(boxes_->infos.takeLast(), "Please select a table name");
    PickTable("master", "wiz_copy");
    Next();
    EXPECT_EQ(boxes_->infos.takeLast(), "Please fill the data file name");
    W<QLineEdit>("txtDataFile")->setText(File("none.dat"));
    Next();
    EXPECT_EQ(boxes_->errors.takeLast(),
              "Data file not found. Please make sure that the file exist");
    // Opening for writing creates the file; it stays empty, since this page only asks whether it
    // exists.
    QFile data(File("rows.dat"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.close();
    W<QLineEdit>("txtDataFile")->setText(File("rows.dat"));
    Next();
    EXPECT_EQ(Page(), "tbProp");
    // The table has an identity column: Preserve IDENTITY is offered and checked.
    EXPECT_TRUE(W<QCheckBox>("chkIdentity")->isEnabled());
    EXPECT_TRUE(W<QCheckBox>("chkIdentity")->isChecked());
    W<QLineEdit>("txtFormatFile")->setText(File("none.fmt"));
    Next();
    EXPECT_EQ(boxes_->errors.takeLast(),
              "Format file not found. Please make sure that the format file exists");
    EXPECT_EQ(Page(), "tbProp");
    // none.fmt was never created, yet with Character chosen the wizard goes on: the missing file
    // only matters for a format that would use it.
    W<QComboBox>("cmbFormat")->setCurrentText("Character");
    Next();
    EXPECT_EQ(Page(), "tbSummary");
    // The summary is the last page, so Next goes off and Finish comes on.
    EXPECT_FALSE(W<QPushButton>("btnNext")->isEnabled());
    EXPECT_TRUE(W<QPushButton>("btnFinish")->isEnabled());
    Back();
    EXPECT_EQ(Page(), "tbProp");

    // Out with Custom and no format file: the grid page, and back to it from the summary.
    Back();
    // Two steps back, from the options over the table page to the first page, where the direction
    // can be changed.
    Back();
    W<QPushButton>("btnOut")->setChecked(true);
    Next();
    PickTable("master", "wiz_rows");
    W<QLineEdit>("txtDataFile")->setText(File("out.dat"));
    Next();
    EXPECT_FALSE(W<QCheckBox>("chkIdentity")->isEnabled());
    W<QComboBox>("cmbFormat")->setCurrentText("Custom");
    Next();
    ASSERT_EQ(Page(), "tbFormat");
    EXPECT_TRUE(wizard_->WriteFormatFile());
    auto* grid = W<QTableWidget>("grdFormat");
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Column Name");
    EXPECT_EQ(grid->rowCount(), 11);  // 2 columns: 10 + 2 rows less the header
    // The header is not a grid row, so row 0 is the column id and row 1 is name. Its varchar type
    // is shown as char.
    EXPECT_EQ(grid->item(1, 0)->text(), "name");
    EXPECT_EQ(grid->item(1, 1)->text(), "char");
    // Entering a cell of the type column brings up the list of types with the cell's value chosen.
    // The wizard is never shown in this test, so isVisibleTo is needed; isVisible would be false
    // for every widget.
    grid->setCurrentCell(1, 1);
    EXPECT_TRUE(W<QComboBox>("cmbDataTypes")->isVisibleTo(wizard_.get()));
    EXPECT_EQ(W<QComboBox>("cmbDataTypes")->currentText(), "char");
    EXPECT_EQ(
        W<QLabel>("lblHint")->text(),
        "Column data type. You can select a different from the list as long it is compatible.");
    grid->setCurrentCell(1, 4);
    EXPECT_FALSE(W<QComboBox>("cmbDataTypes")->isVisibleTo(wizard_.get()));
    // These are two characters, a backslash and an n, not a line break. The model keeps its header
    // in row 0, so grid row 1 arrives there as row 2.
    grid->item(1, 4)->setText("\\n");
    EXPECT_EQ(wizard_->Format().grid.Cell(2, ColTerm), "\\n");
    Next();
    EXPECT_EQ(Page(), "tbSummary");
    Back();
    EXPECT_EQ(Page(), "tbFormat");
}

// The grid is filled while its page is hidden; shown, its columns are the design's shares of
// its real width, and every header reads in full.
TEST_F(Wizard, FormatGridColumnsFollowItsShownWidth) {
    wizard_->show();
    ToTablePage(true);
    PickTable("master", "wiz_rows");
    W<QLineEdit>("txtDataFile")->setText(File("grid.dat"));
    Next();
    W<QComboBox>("cmbFormat")->setCurrentText("Custom");
    // new.fmt does not exist yet. For a copy out with Custom that is no error, and the wizard goes
    // to the grid page.
    W<QLineEdit>("txtFormatFile")->setText(File("new.fmt"));
    Next();
    ASSERT_EQ(Page(), "tbFormat");
    auto* grid = W<QTableWidget>("grdFormat");
    // The real width is known only once the grid is on screen; the events processed after that let
    // pending layout and resizing finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible(); }));
    QApplication::processEvents();
    // The shares add up to 0.93, so the columns stay narrower than the grid. Widths are cut to
    // whole pixels: 0.12 of 605 is 72.6 and gives 72.
    const double shares[] = {0.2, 0.27, 0.12, 0.12, 0.12, 0.1};
    QHeaderView* header = grid->horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(grid->columnWidth(c), static_cast<int>(grid->width() * shares[c]));
        const QString text = grid->horizontalHeaderItem(c)->text();
        // elidedText returns the text unchanged when it fits, so equality means that no header is
        // cut. The margin is taken off on both sides.
        EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, grid->columnWidth(c) - 2 * margin)
                      .toStdString(),
                  text.toStdString());
    }
    wizard_->hide();
}

TEST_F(Wizard, CopiesOutAndBackInWithTheStatusMemo) {
    ToTablePage(true);
    PickTable("master", "wiz_rows");
    W<QLineEdit>("txtDataFile")->setText(File("wiz.txt"));
    W<QLineEdit>("txtErrorFile")->setText(File("wiz.err"));
    Next();
    W<QComboBox>("cmbFormat")->setCurrentText("Character");
    Next();
    ASSERT_EQ(Page(), "tbSummary");
    // The call comes back only when the copy has ended, so the memo can be read right after it.
    wizard_->btnFinishClick();
    QStringList memo = Memo();
    // ASSERT, since the lines below index the memo up to entry 5.
    ASSERT_GE(memo.size(), 6) << memo.join('\n').toStdString();
    EXPECT_EQ(memo[0], "Bulk/Copy program started");
    EXPECT_EQ(memo[1], "Copying data. Please wait...");
    EXPECT_EQ(memo[2], QString(36, '-'));
    EXPECT_EQ(memo[3], "3 row(s) were successfully transferred .");
    EXPECT_TRUE(memo[4].startsWith("Clock Time: ")) << memo[4].toStdString();
    EXPECT_TRUE(memo[5].startsWith("Avg Transfer rate: "));
    EXPECT_EQ(boxes_->infos.takeLast(), "Data transfer completed");
    // Finish again: a new copy on the same connection, and only its lines in the memo.
    wizard_->btnFinishClick();
    // Still six lines; a memo that was added to would have twelve.
    EXPECT_EQ(Memo().size(), 6) << Memo().join('\n').toStdString();
    EXPECT_EQ(Memo().value(3), "3 row(s) were successfully transferred .");
    QFile file(File("wiz.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Fields are separated by tabs and rows end in a line feed. The null name of row 3 is written
    // as an empty field.
    EXPECT_EQ(file.readAll(), "1\tone\n2\ttwo\n3\t\n");

    // Back in with the identity values kept, on the same connection.
    auto wizardIn = std::make_unique<TfrmBCP>();
    // After the swap wizardIn holds the old wizard. It is destroyed only once the new one is
    // registered, so the registration always names a living window.
    std::swap(wizard_, wizardIn);
    SetBcpWizardWindow(wizard_.get());
    wizardIn.reset();
    ToTablePage(false);
    PickTable("master", "wiz_copy");
    W<QLineEdit>("txtDataFile")->setText(File("wiz.txt"));
    Next();
    // Checked, so the ids 1 to 3 come from the file and are not handed out by the table.
    ASSERT_TRUE(W<QCheckBox>("chkIdentity")->isChecked());
    W<QComboBox>("cmbFormat")->setCurrentText("Character");
    Next();
    // A close asked for during the copy waits: the wizard stays with its connection.
    QTimer::singleShot(0, wizard_.get(), [this] { wizard_->close(); });
    wizard_->btnFinishClick();
    // The close requested above must not have taken the connection away from the running copy.
    EXPECT_NE(wizard_->DbProc(), nullptr);
    EXPECT_EQ(Memo().value(3), "3 row(s) were successfully transferred .");
    std::string out, err;
    // Reads the table through the command-line client, so the result does not rest on the wizard's
    // own report. The empty field of row 3 must have come back as null.
    runProcess({QUILLON_CLI_PATH, "-S", server_->hostPort(), "-U", "sa"},
               "select id, name from wiz_copy order by id", out, err,
               {std::string("QUILLON_PASSWORD=") + LocalServer::kSaPassword});
    EXPECT_NE(out.find("1           one"), std::string::npos) << out;
    EXPECT_NE(out.find("3           (NULL)"), std::string::npos) << out;
}

TEST_F(Wizard, ErrorsOfTheCopyReachTheMemoInOrder) {
    QFile data(File("strict.txt"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // The first field of the second line is empty, which means a null id, and wiz_strict does not
    // allow one. The good first row is not kept either: the memo reports 0 rows.
    data.write("1\tone\n\tnull id\n");
    data.close();
    ToTablePage(false);
    PickTable("master", "wiz_strict");
    W<QLineEdit>("txtDataFile")->setText(File("strict.txt"));
    Next();
    W<QComboBox>("cmbFormat")->setCurrentText("Character");
    Next();
    wizard_->btnFinishClick();
    const QStringList memo = Memo();
    const QString text = memo.join('\n');
    // indexOf gives -1 for text that is missing, so the two comparisons below check both that the
    // lines are there and that the server's error comes before the row count.
    const qsizetype serverError = text.indexOf("does not allow nulls");
    const qsizetype rows = text.indexOf("0 row(s) were successfully transferred .");
    EXPECT_GT(serverError, 0) << text.toStdString();
    EXPECT_GT(rows, serverError) << text.toStdString();
    EXPECT_TRUE(boxes_->errors.contains("Data Transfer failed"));
    EXPECT_FALSE(boxes_->infos.contains("Data transfer completed"));
}

}  // namespace

namespace {

// Which direction is chosen shows at a glance: the pressed button's face differs clearly
// from the other's.
TEST_F(Wizard, ThePressedDirectionStandsOut) {
    wizard_->PrepareWizard(&sa_);
    wizard_->show();
    auto* in = W<QPushButton>("btnIn");
    auto* out = W<QPushButton>("btnOut");
    out->setChecked(true);
    QApplication::processEvents();
    // Averages a strip 6 pixels wide at the left, leaving out 4 pixels of border at the top,
    // bottom and side. An image 40 pixels high gives 32 times 6, or 192 samples. The height must
    // exceed 8, or there would be nothing to divide by.
    auto face = [](QPushButton* button) {
        // The mean colour of the button's face, away from its text and icon.
        const QImage image = button->grab().toImage();
        qint64 r = 0, g = 0, b = 0, n = 0;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < 10; ++x) {
                const QColor c = image.pixelColor(x, y);
                r += c.red();
                g += c.green();
                b += c.blue();
                ++n;
            }
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    const QColor up = face(in), down = face(out);
    // Adds up the differences of the three channels, whichever face is lighter; the sum runs from
    // 0 to 765. A change of 51 in each channel gives 153 and passes, one of 50 gives 150 and does
    // not.
    const int difference = std::abs(up.red() - down.red()) + std::abs(up.green() - down.green()) +
                           std::abs(up.blue() - down.blue());
    EXPECT_GT(difference, 150) << up.name().toStdString() << " " << down.name().toStdString();
}

}  // namespace

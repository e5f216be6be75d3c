/*
 * Copies data in bulk between a SQL Server table and a local file, led by a dialog of five pages:
 * login and direction, table and data file, options, column format, summary. Next checks the
 * current page and picks the following one; the format page appears only for a custom export whose
 * format file does not exist yet. One connection, opened on leaving the first page, serves the
 * tree, the column grid and the transfer. The widgets hold the input until Finish collects it,
 * while format_ carries the column layout. Database errors and server messages end up in the
 * status text.
 */
#include "ui/bcp/bcp_wizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/message_boxes.h"
#include "base/settings.h"
#include "bcp/statistics.h"
#include "dblib/batch.h"
#include "dblib/bulk_copy.h"
#include "dblib/metadata.h"

namespace {

// The table label's text is the only record of the chosen table, so this caption doubles as the
// test for "nothing chosen yet".
const QString kNotSelected = QStringLiteral("Not Selected");
// The folder captions are also the keys FindChildNode searches for, so nodes and lookups must
// share these constants.
const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");

QLabel* Label(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* Edit(const char* name, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default; without this, Enter in a line edit would click
    // one of them.
    button->setAutoDefault(false);
    return button;
}

// A double click on the table label asks for the owner.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> onDoubleClick)
        : QObject(parent), onDoubleClick_(std::move(onDoubleClick)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            onDoubleClick_();
            // The double click ends here; other events go on to the watched widget.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onDoubleClick_;
};

// One hint for each grid column, in column order. grdFormatSelectCell indexes this array with the
// column number, so it needs at least FormatGrid::kColumns entries.
const char* const kHints[] = {
    "Column name. (Read only)",
    "Column data type. You can select a different from the list as long it is compatible.",
    "Prefix lenght for the column. It is recommended that you leave the default value.",
    "Actual column lenght. Only useful for character data types. All others will be ignored.",
    "Field terminator. Use \\t for TAB and \\n for new line and leave blank for NONE.",
    "Order of the field in actual table.",
};

}  // namespace

TfrmBCP::TfrmBCP(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmBCP"));
    setWindowTitle(QStringLiteral("Zevozi ROD"));
    auto* layout = new QVBoxLayout(this);
    auto* band = Label(QStringLiteral("   Zevozi ROD"), this, "lblTitle");
    QFont bandFont(QStringLiteral("Arial"));
    bandFont.setPointSize(20);
    bandFont.setBold(true);
    band->setFont(bandFont);
    band->setStyleSheet(QStringLiteral("color: grey"));
    layout->addWidget(band);

    pgcMain = new QStackedWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    layout->addWidget(pgcMain, 1);
    // Takes the member pointer by reference, so that the new page is stored in tbMain and its
    // siblings. Paging later finds out where it is by comparing these pointers with the current
    // widget, and the Build methods need the pages to exist.
    auto page = [&](QWidget*& p, const char* name) {
        p = new QWidget(pgcMain);
        p->setObjectName(QString::fromLatin1(name));
        pgcMain->addWidget(p);
    };
    page(tbMain, "tbMain");
    page(tbSelTable, "tbSelTable");
    page(tbProp, "tbProp");
    page(tbFormat, "tbFormat");
    page(tbSummary, "tbSummary");
    BuildMain(tbMain);
    BuildSelTable(tbSelTable);
    BuildProp(tbProp);
    BuildFormat(tbFormat);
    BuildSummary(tbSummary);

    auto* buttons = new QHBoxLayout;
    btnClose = Button("btnClose", QStringLiteral("&Close"), this);
    btnBack = Button("btnBack", QStringLiteral("&Back"), this);
    btnNext = Button("btnNext", QStringLiteral("&Next"), this);
    btnFinish = Button("btnFinish", QStringLiteral("&Finish"), this);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnFinish);
    layout->addLayout(buttons);
    // The first page has nothing before it, and Finish becomes available only through ToSummary.
    btnBack->setEnabled(false);
    btnFinish->setEnabled(false);
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnFinish, &QPushButton::clicked, this, [this] { btnFinishClick(); });

    setFixedSize(560, 470);
    pgcMain->setCurrentWidget(tbMain);
}

TfrmBCP::~TfrmBCP() {
    // Messages must not be sent to a window that is gone. The password is wiped here as well
    // because login_ still holds it when no connection was ever made.
    if (dbProc_ != nullptr) RegisterMessageTarget(dbProc_, nullptr);
    WipePassword(login_);
}

void TfrmBCP::BuildMain(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    chkTrusted = new QCheckBox(QStringLiteral("Use Trusted Connection"), page);
    chkTrusted->setObjectName(QStringLiteral("chkTrusted"));
    layout->addWidget(chkTrusted);
    grpUser = new QGroupBox(QStringLiteral("Login Information"), page);
    grpUser->setObjectName(QStringLiteral("grpUser"));
    auto* form = new QFormLayout(grpUser);
    rdbExistingParam = new QRadioButton(QStringLiteral("Use existing UserID/Password"), grpUser);
    rdbExistingParam->setObjectName(QStringLiteral("rdbExistingParam"));
    rdbNewParam = new QRadioButton(QStringLiteral("Specify new values"), grpUser);
    rdbNewParam->setObjectName(QStringLiteral("rdbNewParam"));
    rdbNewParam->setChecked(true);
    form->addRow(rdbExistingParam);
    form->addRow(rdbNewParam);
    lblUID = Label(QStringLiteral("User Name:"), grpUser, "lblUID");
    lblPWD = Label(QStringLiteral("Password:"), grpUser, "lblPWD");
    lblServer = Label(QStringLiteral("DB Server:"), grpUser, "lblServer");
    txtUID = Edit("txtUID", {}, grpUser);
    txtPWD = Edit("txtPWD", {}, grpUser);
    txtPWD->setEchoMode(QLineEdit::Password);
    cmbServers = new QComboBox(grpUser);
    cmbServers->setObjectName(QStringLiteral("cmbServers"));
    // Editable, so that a server missing from the remembered list can be typed in.
    cmbServers->setEditable(true);
    form->addRow(lblUID, txtUID);
    form->addRow(lblPWD, txtPWD);
    form->addRow(lblServer, cmbServers);
    layout->addWidget(grpUser);

    auto* direction = new QGroupBox(QStringLiteral("Direction"), page);
    direction->setObjectName(QStringLiteral("grpDirection"));
    auto* grid = new QGridLayout(direction);
    QFont bold = font();
    bold.setBold(true);
    btnIn = Button("btnIn", QStringLiteral("In"), direction);
    btnOut = Button("btnOut", QStringLiteral("Out"), direction);
    for (QPushButton* b : {btnIn, btnOut}) {
        b->setCheckable(true);
        b->setFont(bold);
        // The pressed one must stand out at a glance: sunk, in the selection colours.
        b->setStyleSheet(QStringLiteral(
            "QPushButton { padding: 4px 12px; border: 1px solid palette(mid);"
            " border-radius: 3px; background: palette(button); }"
            "QPushButton:hover { border-color: palette(highlight); }"
            "QPushButton:checked { background: palette(highlight);"
            " color: palette(highlighted-text); border: 2px inset palette(shadow); }"));
    }
    // Keys for the direction without changing the captions.
    btnIn->setShortcut(QKeySequence(Qt::ALT | Qt::Key_I));
    btnOut->setShortcut(QKeySequence(Qt::ALT | Qt::Key_O));
    btnIn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnOut->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    direction_ = new QButtonGroup(this);
    // At most one of the two can be down, but at first neither is. btnNextClick therefore asks for
    // a direction before it goes on.
    direction_->setExclusive(true);
    direction_->addButton(btnIn);
    direction_->addButton(btnOut);
    grid->addWidget(btnIn, 0, 0);
    grid->addWidget(
        Label(QStringLiteral("Transfer data from a local file to SQL Server"), direction), 0, 1);
    grid->addWidget(btnOut, 1, 0);
    grid->addWidget(
        Label(QStringLiteral("Transfer data from SQL Server to a local file"), direction), 1, 1);
    layout->addWidget(direction);
    layout->addStretch(1);
    connect(chkTrusted, &QCheckBox::clicked, this, [this] { chkTrustedClick(); });
    connect(rdbExistingParam, &QRadioButton::clicked, this, [this] { rdbExistingParamClick(); });
    connect(rdbNewParam, &QRadioButton::clicked, this, [this] { rdbExistingParamClick(); });
}

void TfrmBCP::BuildSelTable(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        Label(QStringLiteral("Select the database and table name from the list"), page));
    trvMain = new QTreeWidget(page);
    trvMain->setObjectName(QStringLiteral("trvMain"));
    trvMain->setHeaderHidden(true);
    trvMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(trvMain, 1);
    auto* heading = Label(QStringLiteral("Table Name"), page, "lblTableHeading");
    QFont underlined = heading->font();
    underlined.setUnderline(true);
    heading->setFont(underlined);
    layout->addWidget(heading);
    lblTableName = Label(kNotSelected, page, "lblTableName");
    QFont bold = lblTableName->font();
    bold.setBold(true);
    lblTableName->setFont(bold);
    // The dialog owns the filter and deletes it; installing it on the label does not pass on
    // ownership.
    lblTableName->installEventFilter(
        new DoubleClickFilter(this, [this] { lblTableNameDblClick(); }));
    layout->addWidget(lblTableName);
    auto* note =
        Label(QStringLiteral("The user name is assumed to be the owner of the table. If you "
                             "wish to change it, double click the name above and specify "
                             "the user."),
              page);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* file = new QHBoxLayout;
    file->addWidget(Label(QStringLiteral("Data File:"), page));
    txtDataFile = Edit("txtDataFile", {}, page);
    file->addWidget(txtDataFile, 1);
    btnBrowseFile = Button("btnBrowseFile", QStringLiteral("..."), page);
    file->addWidget(btnBrowseFile);
    layout->addLayout(file);
    // Object names are fetched when a database node is opened, not when the tree is built, so the
    // server is queried only for databases the user looks into.
    connect(trvMain, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { trvMainExpanding(item); });
    connect(trvMain, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { trvMainChanging(item); });
}

void TfrmBCP::BuildProp(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* options = new QGroupBox(QStringLiteral("Options"), page);
    options->setObjectName(QStringLiteral("grpOptions"));
    auto* form = new QFormLayout(options);
    txtMaxErrors = Edit("txtMaxErrors", QStringLiteral("10"), options);
    txtFirstRow = Edit("txtFirstRow", QStringLiteral("1"), options);
    txtLastRow = Edit("txtLastRow", {}, options);
    txtBatchSize = Edit("txtBatchSize", QStringLiteral("1000"), options);
    form->addRow(QStringLiteral("Maximum Errors:"), txtMaxErrors);
    form->addRow(QStringLiteral("First Row:"), txtFirstRow);
    form->addRow(QStringLiteral("Last Row:"), txtLastRow);
    form->addRow(QStringLiteral("Batch Size:"), txtBatchSize);
    chkIdentity = new QCheckBox(QStringLiteral("Preserve IDENTITY"), options);
    chkIdentity->setObjectName(QStringLiteral("chkIdentity"));
    form->addRow(chkIdentity);
    layout->addWidget(options);

    auto* files = new QGroupBox(QStringLiteral("File Info"), page);
    files->setObjectName(QStringLiteral("grpFileInfo"));
    auto* grid = new QGridLayout(files);
    cmbFormat = new QComboBox(files);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    grid->addWidget(Label(QStringLiteral("Input/Output Format"), files), 0, 0);
    grid->addWidget(cmbFormat, 0, 1, 1, 2);
    lblFormatFile = Label(QStringLiteral("Format File"), files, "lblFormatFile");
    txtFormatFile = Edit("txtFormatFile", QStringLiteral("bcp.fmt"), files);
    btnBrowseFormat = Button("btnBrowseFormat", QStringLiteral("..."), files);
    grid->addWidget(lblFormatFile, 1, 0);
    grid->addWidget(txtFormatFile, 1, 1);
    grid->addWidget(btnBrowseFormat, 1, 2);
    grid->addWidget(Label(QStringLiteral("Error File (Leave blank for none)"), files), 2, 0);
    txtErrorFile = Edit("txtErrorFile", QStringLiteral("errmsg.log"), files);
    btnBrowseError = Button("btnBrowseError", QStringLiteral("..."), files);
    grid->addWidget(txtErrorFile, 2, 1);
    grid->addWidget(btnBrowseError, 2, 2);
    layout->addWidget(files);
    layout->addStretch(1);
    connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { cmbFormatClick(); });
    // Cancelling the dialog leaves the field as it was; an accepted file is stored with its
    // absolute path.
    auto browse = [this](QLineEdit* field) {
        // One open-file dialog serves the three browse buttons.
        if (!dlgOpenFile) {
            dlgOpenFile = new QFileDialog(this);
            dlgOpenFile->setObjectName(QStringLiteral("dlgOpenFile"));
            dlgOpenFile->setNameFilter(QStringLiteral("All Files (*)"));
            // AnyFile also accepts names that do not exist yet, which an export needs for its data
            // file and a new format file.
            dlgOpenFile->setFileMode(QFileDialog::AnyFile);
        }
        if (!field->text().isEmpty()) dlgOpenFile->selectFile(field->text());
        if (dlgOpenFile->exec() == QDialog::Accepted && !dlgOpenFile->selectedFiles().isEmpty())
            field->setText(QFileInfo(dlgOpenFile->selectedFiles().first()).absoluteFilePath());
    };
    // `browse` is a local of this method, so each slot keeps its own copy of it.
    connect(btnBrowseFile, &QPushButton::clicked, this, [=, this] { browse(txtDataFile); });
    connect(btnBrowseFormat, &QPushButton::clicked, this, [=, this] { browse(txtFormatFile); });
    connect(btnBrowseError, &QPushButton::clicked, this, [=, this] { browse(txtErrorFile); });
}

void TfrmBCP::BuildFormat(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    grdFormat = new QTableWidget(page);
    grdFormat->setObjectName(QStringLiteral("grdFormat"));
    grdFormat->setColumnCount(FormatGrid::kColumns);
    grdFormat->verticalHeader()->hide();
    grdFormat->verticalHeader()->setDefaultSectionSize(20);
    grdFormat->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter see the grid's resize events and fit the columns.
    grdFormat->installEventFilter(this);
    layout->addWidget(grdFormat, 1);
    auto* hint = new QHBoxLayout;
    auto* hintLabel = Label(QStringLiteral("Hint:"), page);
    QFont bold = hintLabel->font();
    bold.setBold(true);
    hintLabel->setFont(bold);
    hint->addWidget(hintLabel, 0, Qt::AlignTop);
    lblHint = Label({}, page, "lblHint");
    lblHint->setWordWrap(true);
    hint->addWidget(lblHint, 1);
    layout->addLayout(hint);
    // A child of the viewport, because visualItemRect gives a cell's place in viewport
    // coordinates. This one combo box is moved to the current type cell instead of having one in
    // each row.
    cmbDataTypes = new QComboBox(grdFormat->viewport());
    cmbDataTypes->setObjectName(QStringLiteral("cmbDataTypes"));
    cmbDataTypes->hide();
    connect(grdFormat, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { grdFormatSelectCell(row, column); });
    // cellChanged also fires for changes made by code, not just by the user; fillingGrid_ tells
    // the two apart while the grid is being filled.
    connect(grdFormat, &QTableWidget::cellChanged, this,
            [this](int row, int column) { GridCellEdited(row, column); });
    // activated fires only for a choice the user makes, so the setCurrentIndex call in
    // grdFormatSelectCell does not write a type into the grid.
    connect(cmbDataTypes, &QComboBox::activated, this,
            [this](int index) { cmbDataTypesChange(index); });
}

void TfrmBCP::BuildSummary(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* text =
        Label(QStringLiteral("Zevozi ROD has collected all the necessary information required "
                             "to do the data transfer. If you need to change any of the "
                             "options, please click the back button and do so. Otherwise, "
                             "click the finish button to proceed."),
              page);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(Label(QStringLiteral("Transfer status:"), page));
    txtStatus = new QPlainTextEdit(page);
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
    txtStatus->setReadOnly(true);
    txtStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(txtStatus, 1);
    lblProgress = Label({}, page, "lblProgress");
    layout->addWidget(lblProgress);
}

// ---------------------------------------------------------------- opening

void TfrmBCP::PrepareWizard(const LoginInfo* login) {
    // Without a login to take over, the existing-login choice is switched off and new values have
    // to be given.
    if (login) {
        rdbExistingParam->setEnabled(true);
        rdbExistingParam->setChecked(true);
        // This copy includes the password. It is wiped once the connection is open, or by the
        // destructor at the latest.
        login_ = *login;
        LoadServerList();
        useExistingLogin_ = true;
    } else {
        rdbExistingParam->setChecked(false);
        rdbNewParam->setChecked(true);
        rdbExistingParam->setEnabled(false);
        useExistingLogin_ = false;
        LoadServerList();
    }
    // setChecked does not raise `clicked`, so the fields must be brought in line with the radio
    // buttons by hand.
    UpdateLoginControls();
    // Clearing first keeps a second opening from doubling the entries. The index changes run
    // cmbFormatClick, which ends with the format file fields enabled because the custom format is
    // the first entry.
    cmbFormat->clear();
    cmbFormat->addItems({kFormatCustom, kFormatNative, kFormatCharacter});
    cmbFormat->setCurrentIndex(0);
    cmbDataTypes->clear();
    cmbDataTypes->addItems(BcpDataTypeNames());
    ShowPage(tbMain);
}

void TfrmBCP::ShowWizard(const LoginInfo* login) {
    PrepareWizard(login);
    exec();
}

// The remembered servers are stored as LastServer0, LastServer1 and so on. Blank ones are skipped,
// so a place in the list can differ from the number in the key: with LastServer0 blank and
// LastServer1 set to "alpha", "alpha" becomes entry 0.
void TfrmBCP::LoadServerList() {
    cmbServers->clear();
    for (int i = 0; i < settings::kMaxLastServers; ++i) {
        const QString value = ReadSetting(QStringLiteral("LastServer") + QString::number(i), {});
        if (!value.trimmed().isEmpty()) cmbServers->addItem(value);
    }
    const QString last = ReadSetting(QStringLiteral("LastServerName"), {});
    if (last.trimmed().isEmpty()) return;
    // The last server is matched without regard to case. When it is not in the list the selection
    // stays on the first entry, because a combo box selects the first item added to it.
    for (int k = 0; k < cmbServers->count(); ++k)
        if (cmbServers->itemText(k).compare(last, Qt::CaseInsensitive) == 0) {
            cmbServers->setCurrentIndex(k);
            return;
        }
}

// The radio buttons decide two things that must agree: which fields can be edited, and whether
// btnNextClick reads them or keeps the login already in login_.
void TfrmBCP::UpdateLoginControls() {
    const bool fresh = rdbNewParam->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblUID, txtUID, lblPWD, txtPWD, lblServer, cmbServers})
        w->setEnabled(fresh);
    useExistingLogin_ = rdbExistingParam->isChecked();
}

void TfrmBCP::chkTrustedClick() {
    // Disables the group as a whole. The widgets inside keep their own state, so clearing the box
    // brings back what UpdateLoginControls had set.
    grpUser->setEnabled(!chkTrusted->isChecked());
}

void TfrmBCP::rdbExistingParamClick() {
    UpdateLoginControls();
}

void TfrmBCP::cmbFormatClick() {
    // A format file matters to the custom format alone; with the other formats btnNextClick goes
    // on whether or not the file exists.
    const bool custom = cmbFormat->currentText() == kFormatCustom;
    lblFormatFile->setEnabled(custom);
    txtFormatFile->setEnabled(custom);
    btnBrowseFormat->setEnabled(custom);
}

// ---------------------------------------------------------------- paging

void TfrmBCP::ShowPage(QWidget* page) {
    pgcMain->setCurrentWidget(page);
    // The keyboard starts where the page's work starts.
    if (page == tbSelTable) trvMain->setFocus();
    if (page == tbProp) txtMaxErrors->setFocus();
    if (page == tbFormat) grdFormat->setFocus();
}

// Next gives way to Finish on the summary page; btnBackClick swaps them again on the way out.
void TfrmBCP::ToSummary() {
    btnNext->setEnabled(false);
    btnFinish->setEnabled(true);
    ShowPage(tbSummary);
}

// Also false while no direction is chosen, but btnNextClick lets nobody past the first page in
// that state.
bool TfrmBCP::DirectionOut() const {
    return btnOut->isChecked();
}

// Each branch checks its own page and returns early to keep the user there, so later pages can
// rely on what the earlier ones asked for. The summary page needs no branch because Next is
// disabled on it.
void TfrmBCP::btnNextClick() {
    QWidget* page = pgcMain->currentWidget();
    if (page == tbMain) {
        if (!useExistingLogin_) {
            // A trusted login has no user name to give.
            if (!chkTrusted->isChecked() && txtUID->text().trimmed().isEmpty()) {
                ShowError(QStringLiteral("Please specify the User Name"));
                txtUID->setFocus();
                return;
            }
            // The typed values are collected in a local first. When one does not fit its field,
            // the step stops before login_ is touched and the local password is wiped.
            LoginInfo typed;
            typed.Trusted = chkTrusted->isChecked() ? 1 : 0;
            if (!SetLoginText(typed.UserName, txtUID->text()) ||
                !SetLoginText(typed.Password, txtPWD->text()) ||
                !SetLoginText(typed.ServerName, cmbServers->currentText())) {
                WipePassword(typed);
                ShowError(QStringLiteral("The user name, password or server name is too long"));
                return;
            }
            // The old password is cleared before it is overwritten, and the local copy as soon as
            // login_ holds the new one.
            WipePassword(login_);
            login_ = typed;
            WipePassword(typed);
            // login_ now holds the typed values; the login the wizard was opened with is gone and
            // can no longer be offered.
            rdbExistingParam->setEnabled(false);
        }
        if (!btnIn->isChecked() && !btnOut->isChecked()) {
            ShowInfo(
                QStringLiteral("Please select the direction. Click on the IN or the OUT button"));
            return;
        }
        // Nothing may return between here and the matching call below, or the busy cursor would
        // stay on.
        SetBusyCursor(true);
        // A connection is opened only when there is none yet. A failed attempt leaves the pointer
        // null and login_ unwiped, so the user stays on this page and can press Next again.
        if (dbProc_ == nullptr) {
            dbProc_ = OpenConnection(login_, ConnectionVariant::BulkCopy);
            if (dbProc_ != nullptr) {
                // Not needed again: the connection stays open for the wizard's life.
                WipePassword(login_);
                RegisterMessageTarget(dbProc_, this);
                // The transfer works on the raw handle, so it must not be used after dbProc_ is
                // closed.
                transfer_ = std::make_unique<BcpTransfer>(dbProc_.get(), *this);
            }
        }
        if (dbProc_ != nullptr) {
            ShowPage(tbSelTable);
            // Built anew each time the first page is left, because the direction may have changed
            // and only an export lists views. The earlier choice goes with the old tree, which is
            // why the label is reset too.
            FillDatabaseTree();
            lblTableName->setText(kNotSelected);
            btnBack->setEnabled(true);
        }
        SetBusyCursor(false);
    } else if (page == tbSelTable) {
        if (lblTableName->text() == kNotSelected) {
            ShowInfo(QStringLiteral("Please select a table name"));
            trvMain->setFocus();
            return;
        }
        if (txtDataFile->text().trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("Please fill the data file name"));
            txtDataFile->setFocus();
            return;
        }
        // An import reads this file, so it must be there already; an export may name a new one.
        if (btnIn->isChecked() && !QFileInfo::exists(txtDataFile->text())) {
            ShowError(QStringLiteral("Data file not found. Please make sure that the file exist"));
            return;
        }
        // Keeping identity values concerns imports only, so an export clears the option and locks
        // it. For an import the table decides: with an identity column the box is ticked and can
        // be changed, without one it is cleared and locked.
        if (btnOut->isChecked()) {
            chkIdentity->setChecked(false);
            chkIdentity->setEnabled(false);
        } else {
            const bool identity = !GetIdentityColumn(dbProc_, lblTableName->text()).isEmpty();
            chkIdentity->setChecked(identity);
            chkIdentity->setEnabled(identity);
        }
        ShowPage(tbProp);
    } else if (page == tbProp) {
        // The user can come back to this page and choose differently, so what an earlier pass left
        // behind is reset before the next page is picked.
        formatPageShown_ = false;
        format_.WriteFormatFile = false;
        format_.gridReady = false;
        format_.format = cmbFormat->currentText();
        format_.formatFile = txtFormatFile->text();
        const bool custom = format_.format == kFormatCustom;
        const bool fileExists = QFileInfo::exists(txtFormatFile->text());
        const QString table = lblTableName->text();
        // A custom import needs an existing format file. A custom export uses the file if it
        // exists; otherwise the user edits the columns in the grid and WriteFormatFile is set. So
        // Out with the custom format and no bcp.fmt on disk leads to the format page, while the
        // same choice with the file present goes straight to the summary.
        if (!DirectionOut() && custom) {
            if (!fileExists) {
                ShowError(QStringLiteral(
                    "Format file not found. Please make sure that the format file exists"));
                return;
            }
            ToSummary();
        } else if (DirectionOut() && custom && fileExists) {
            ToSummary();
        } else if (DirectionOut() && custom) {
            format_.WriteFormatFile = true;
            // When the grid cannot be filled, the options page stays open and nothing further is
            // set.
            if (!FillFormatGrid(format_, dbProc_, table)) return;
            formatPageShown_ = true;
            ShowFormatGrid();
            ShowPage(tbFormat);
        } else {
            // The remaining formats get a filled grid as well, but the user is not asked to edit
            // it, so its page is skipped.
            if (!FillFormatGrid(format_, dbProc_, table)) return;
            ToSummary();
        }
    } else if (page == tbFormat) {
        ToSummary();
    }
}

// Going back keeps the connection, the tree and the input. Only Next on the first page rebuilds
// the tree, so a table chosen earlier is still chosen when the user returns from the options page.
void TfrmBCP::btnBackClick() {
    QWidget* page = pgcMain->currentWidget();
    if (page == tbSelTable) {
        ShowPage(tbMain);
        btnBack->setEnabled(false);
    } else if (page == tbProp) {
        ShowPage(tbSelTable);
    } else if (page == tbFormat) {
        ShowPage(tbProp);
    } else if (page == tbSummary) {
        // The format page is not on every path. formatPageShown_ remembers whether this pass went
        // through it, so that Back retraces the way taken.
        ShowPage(formatPageShown_ ? tbFormat : tbProp);
        btnFinish->setEnabled(false);
        btnNext->setEnabled(true);
    }
}

void TfrmBCP::btnCloseClick() {
    // Goes through closeEvent, which refuses while a transfer is running.
    close();
}

void TfrmBCP::closeEvent(QCloseEvent* event) {
    // The worker is the connection's only user until it is done: no closing under it.
    if (TransferRunning()) {
        event->ignore();
        return;
    }
    // The window is taken off as message target while the handle is still open; only then is the
    // connection closed.
    if (dbProc_ != nullptr) {
        RegisterMessageTarget(dbProc_, nullptr);
        dbProc_.Close();
    }
    QDialog::closeEvent(event);
}

// Escape reaches reject() without a close event, so the running check and the clean-up of
// closeEvent are needed here too.
void TfrmBCP::reject() {
    if (TransferRunning()) return;
    if (dbProc_ != nullptr) {
        RegisterMessageTarget(dbProc_, nullptr);
        dbProc_.Close();
    }
    QDialog::reject();
}

// ---------------------------------------------------------------- tree and table label

void TfrmBCP::FillDatabaseTree() {
    // Clearing the tree can report a null current item, which trvMainChanging ignores.
    trvMain->clear();
    QStringList names;
    GetDatabaseList(dbProc_, names);
    const QIcon database = style()->standardIcon(QStyle::SP_DriveHDIcon);
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QString& line : names) {
        const QString name = line.trimmed();
        if (name.isEmpty()) continue;
        // The folders are created empty but at once: a node without children cannot be expanded,
        // and trvMainExpanding would then never run to load the names.
        auto* node = new QTreeWidgetItem(trvMain, QStringList{name});
        node->setIcon(0, database);
        (new QTreeWidgetItem(node, QStringList{kTables}))->setIcon(0, folder);
        if (DirectionOut()) (new QTreeWidgetItem(node, QStringList{kViews}))->setIcon(0, folder);
    }
}

// Looks at direct children only; a null node or an unknown caption gives nullptr, which callers
// have to check.
QTreeWidgetItem* TfrmBCP::FindChildNode(QTreeWidgetItem* node, const QString& text) {
    if (!node) return nullptr;
    for (int k = 0; k < node->childCount(); ++k)
        if (node->child(k)->text(0).trimmed() == text) return node->child(k);
    return nullptr;
}

void TfrmBCP::trvMainExpanding(QTreeWidgetItem* item) {
    // Opening a Tables or Views folder sends the same signal; only top-level nodes are databases.
    if (!item || item->parent()) return;
    QTreeWidgetItem* tables = FindChildNode(item, kTables);
    // Names under Tables mean that an earlier expansion has loaded this database, so the server is
    // not asked again.
    if (tables && tables->childCount() > 0) return;
    LoadObjects(item, false);
    // FillDatabaseTree creates the Views folder only for an export, so the same condition guards
    // its loading.
    if (DirectionOut()) LoadObjects(item, true);
}

void TfrmBCP::LoadObjects(QTreeWidgetItem* database, bool views) {
    // sysobjects marks user tables with type U and views with V. The database name is quoted
    // because it may contain characters that would otherwise break the statement.
    const QString statement = "select name from " + QuoteIdentifier(database->text(0)) +
                              "..sysobjects where type = '" + (views ? "V" : "U") +
                              "' order by name";
    QTreeWidgetItem* folder = FindChildNode(database, views ? kViews : kTables);
    QStringList lines;
    RunQueryToList(dbProc_, statement, lines, true);
    if (!folder) {
        ShowInfo(QStringLiteral("Invalid child pointer for TreeView."));
        return;
    }
    const QString notice =
        QString::fromUtf8(kNoDataNotice.data(), static_cast<qsizetype>(kNoDataNotice.size()));
    const QIcon table = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString& line : lines) {
        const QString name = line.trimmed();
        // The notice for an empty result is not an object name and must not become a node that can
        // be chosen.
        if (name.isEmpty() || name == notice) continue;
        (new QTreeWidgetItem(folder, QStringList{name}))->setIcon(0, table);
    }
}

void TfrmBCP::trvMainChanging(QTreeWidgetItem* item) {
    // Only items on the third level, below a database and its folder, are tables or views.
    // Selecting a database or a folder leaves the earlier choice in place.
    if (!item || !item->parent() || !item->parent()->parent()) return;
    // The owner is left empty between the two dots: `authors` in `pubs` gives `pubs..authors`.
    // OwnerNameEntered relies on both dots being there.
    lblTableName->setText(item->parent()->parent()->text(0) + ".." + item->text(0));
}

void TfrmBCP::lblTableNameDblClick() {
    // With no table chosen there is no owner to replace.
    if (lblTableName->text() == kNotSelected) return;
    bool ok = false;
    const QString owner = QInputDialog::getText(
        this, QStringLiteral("Owner Name"), QStringLiteral("Enter the owner name for the table"),
        QLineEdit::Normal, QStringLiteral("dbo"), &ok);
    // Cancelling keeps the name as it is.
    if (ok) OwnerNameEntered(owner);
}

void TfrmBCP::OwnerNameEntered(const QString& owner) {
    const QString label = lblTableName->text();
    if (label == kNotSelected) return;
    // Replaces what stands between the first two dots. For `pubs..authors` they are at 4 and 5, so
    // `dbo` gives `pubs.` + `dbo` + `.authors`. Entering `guest` next finds them at 4 and 8 and
    // gives `pubs.guest.authors`, so the owner can be changed repeatedly.
    const qsizetype first = label.indexOf('.');
    const qsizetype second = first < 0 ? -1 : label.indexOf('.', first + 1);
    if (second < 0) return;
    lblTableName->setText(label.left(first + 1) + owner + label.mid(second));
}

// ---------------------------------------------------------------- format grid

void TfrmBCP::ShowFormatGrid() {
    // setItem raises cellChanged for each cell. The flag makes GridCellEdited ignore these, so
    // filling the table does not write back into the grid it is reading from.
    fillingGrid_ = true;
    const FormatGrid& g = format_.grid;
    QStringList headers;
    for (int c = 0; c < FormatGrid::kColumns; ++c) headers << g.Cell(0, c);
    grdFormat->setHorizontalHeaderLabels(headers);
    // Row 0 of the grid holds the headings, so the table has one row less and its row r - 1 shows
    // grid row r: five grid rows give four table rows. The lower bound of 0 covers an empty grid.
    grdFormat->setRowCount(std::max(0, g.RowCount() - 1));
    for (int r = 1; r < g.RowCount(); ++r)
        for (int c = 0; c < FormatGrid::kColumns; ++c) {
            auto* item = new QTableWidgetItem(g.Cell(r, c));
            // The column name is for reading only, and the data type is changed through the combo
            // box, so neither can be typed into.
            if (c == ColName || c == ColDataType)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grdFormat->setItem(r - 1, c, item);
        }
    SizeFormatColumns();
    cmbDataTypes->hide();
    fillingGrid_ = false;
}

void TfrmBCP::SizeFormatColumns() {
    const auto widths = FormatColumnWidths(grdFormat->width(), width());
    for (int c = 0; c < FormatGrid::kColumns; ++c)
        grdFormat->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

bool TfrmBCP::eventFilter(QObject* watched, QEvent* event) {
    // Filled while its page is still hidden, the grid has its real width only once the page
    // is laid out.
    if (watched == grdFormat && event->type() == QEvent::Resize) SizeFormatColumns();
    // The resize is only observed; passing it on lets the grid lay itself out as usual.
    return QDialog::eventFilter(watched, event);
}

// Carries an edit over to format_.grid, the copy that the transfer is given. The row moves up by
// one because of the heading row.
void TfrmBCP::GridCellEdited(int row, int column) {
    if (fillingGrid_) return;
    if (QTableWidgetItem* item = grdFormat->item(row, column))
        format_.grid.SetCell(row + 1, column, item->text());
}

void TfrmBCP::grdFormatSelectCell(int row, int column) {
    // Row and column are -1 when no cell is current, and the column is used as an index into
    // kHints below.
    if (row < 0 || column < 0 || column >= FormatGrid::kColumns) return;
    if (column == ColDataType) {
        QRect cell = grdFormat->visualItemRect(grdFormat->item(row, column));
        cmbDataTypes->setGeometry(cell.left() + 2, cell.top() + 2, cell.width(),
                                  cmbDataTypes->sizeHint().height());
        // At most 20 characters of the cell are looked up, trimmed, so that padding around a type
        // name does not prevent a match.
        const QString current = format_.grid.Cell(row + 1, ColDataType).left(20).trimmed();
        const int index = cmbDataTypes->findText(current);
        if (index >= 0) cmbDataTypes->setCurrentIndex(index);
        cmbDataTypes->show();
    } else {
        cmbDataTypes->hide();
    }
    lblHint->setText(QString::fromLatin1(kHints[column]));
}

void TfrmBCP::cmbDataTypesChange(int index) {
    const int row = grdFormat->currentRow();
    if (row < 0 || index < 0) return;
    const QString type = cmbDataTypes->itemText(index);
    if (QTableWidgetItem* item = grdFormat->item(row, ColDataType)) item->setText(type);
    // setText already gets here through cellChanged and GridCellEdited; the direct write keeps the
    // grid right even when the cell has no item.
    format_.grid.SetCell(row + 1, ColDataType, type);
}

// ---------------------------------------------------------------- transfer

TransferInputs TfrmBCP::Inputs() const {
    // Row limits, error limit and batch size are handed over as typed; nothing is converted or
    // checked here.
    TransferInputs in;
    in.table = lblTableName->text();
    in.dataFile = txtDataFile->text();
    // A name of blanks alone counts as no error file, as the caption on the options page promises.
    in.errorFile = txtErrorFile->text().trimmed().isEmpty() ? QString() : txtErrorFile->text();
    in.firstRow = txtFirstRow->text();
    in.lastRow = txtLastRow->text();
    in.maxErrors = txtMaxErrors->text();
    in.batchSize = txtBatchSize->text();
    in.preserveIdentity = chkIdentity->isChecked();
    in.direction = DirectionOut() ? DB_OUT : DB_IN;
    return in;
}

void TfrmBCP::btnFinishClick() {
    // There is no transfer object until a connection has been opened.
    if (!transfer_) return;
    // The buttons are locked while Finish runs, so that a second click cannot start another
    // transfer or leave the page. Next needs no handling, as ToSummary has already disabled it.
    btnFinish->setEnabled(false);
    btnClose->setEnabled(false);
    btnBack->setEnabled(false);
    finishing_ = true;
    // The widgets are read here, before the transfer starts, and handed over as plain values.
    transfer_->Finish(Inputs(), format_);
    finishing_ = false;
    // Unlocked whatever the outcome, so the user can go back, change the options and run the
    // transfer again.
    btnFinish->setEnabled(true);
    btnClose->setEnabled(true);
    btnBack->setEnabled(true);
}

void TfrmBCP::ClearStatus() {
    txtStatus->clear();
    lblProgress->clear();
}

void TfrmBCP::AppendLine(const QString& line) {
    txtStatus->appendPlainText(line);
    txtStatus->verticalScrollBar()->setValue(txtStatus->verticalScrollBar()->maximum());
}

void TfrmBCP::AddStatusLine(const QString& line) {
    AppendLine(line);
}

void TfrmBCP::ShowProgress(std::int64_t rows, std::int64_t elapsedMilliseconds) {
    lblProgress->setText(ProgressLine(rows, elapsedMilliseconds));
}

void TfrmBCP::OnDbError(int, int, const DbError& error) {
    // The text is copied before any change of thread, so the queued call does not depend on how
    // long the error record lives.
    const QString line = QString::fromUtf8(error.text).left(1023);
    // Widgets may be touched only from the thread they belong to, so a call from another thread is
    // passed over to it. The blocking connection makes the caller wait until the line is shown,
    // which keeps the lines in order. Used from the window's own thread it would deadlock, hence
    // this test. The window's thread must also keep handling events while a worker reports.
    if (QThread::currentThread() == thread())
        AppendLine(line);
    else
        QMetaObject::invokeMethod(
            this, [this, line] { AppendLine(line); }, Qt::BlockingQueuedConnection);
}

void TfrmBCP::OnServerMessage(int severity, int, const ServerMessage& message) {
    // On SQL Server, severities up to 10 are informational; only errors go to the status text.
    if (severity <= 10) return;
    const QString line = ServerMessageText(message);
    // The same thread rule as in OnDbError applies.
    if (QThread::currentThread() == thread())
        AppendLine(line);
    else
        QMetaObject::invokeMethod(
            this, [this, line] { AppendLine(line); }, Qt::BlockingQueuedConnection);
}

void ShowBcpWizard(QWidget* parent, const LoginInfo* activeLogin) {
    // The wizard lives in this stack frame. ShowWizard returns only when the dialog has ended, and
    // the shared pointer is cleared before the object is destroyed, so it never points to a dead
    // window.
    TfrmBCP wizard(parent);
    SetBcpWizardWindow(&wizard);
    wizard.ShowWizard(activeLogin);
    SetBcpWizardWindow(nullptr);
}

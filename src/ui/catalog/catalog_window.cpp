/*
 * Shows a server's catalog as a tree on the left and the details of the selected node on the
 * right, as a grid, a list or source text. A tree of CatalogNode objects holds the data; the
 * widget items mirror it, and each item carries the address of its node. Expanding or selecting an
 * item runs a catalog call on the session, SyncChildren then copies new nodes into the widget, and
 * Report turns the outcome into a status text. The session has a connection of its own or borrows
 * the host's, in which case it can answer Busy.
 */
#include "ui/catalog/catalog_window.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/message_boxes.h"
#include "base/settings.h"
#include "catalog/catalog_fill.h"
#include "ui/catalog/catalog_images.h"
#include "ui/catalog/catalog_text_pane.h"

namespace {

// The form's sizes were laid out for an 8-point font of 5-pixel characters: scale them to the
// font in use so that names and grid columns are not clipped on today's screens.
qreal FormScale(const QWidget& form) {
    // Never shrinks the form. With an average character width of 7 pixels the factor is 1.4, so a
    // width of 468 becomes 655.
    return std::max<qreal>(1.0, form.fontMetrics().averageCharWidth() / 5.0);
}

using Outcome = CatalogSession::Outcome;

// Item data slot for the node's address, written by MakeItem and read by NodeOf. The item does not
// own the node.
constexpr int kNodeRole = Qt::UserRole + 1;

// Nodes that show an expand button before their members were read.
bool ExpandsLazily(NodeKind kind) {
    // trvMainExpanding tests the same kinds, so a kind left out here neither shows the button in
    // advance nor has its members read on expansion.
    return kind == NodeKind::DatabaseFolder || kind == NodeKind::Database ||
           kind == NodeKind::Table || kind == NodeKind::View;
}

// A borrowed connection comes with the host's busy callback and needs no login; otherwise the
// login runs here, while the window is being constructed.
CatalogSession MakeSession(const CatalogHost& host, const TfrmCatalog::LoginFunction& login) {
    if (host.borrowed) {
        CatalogSession session = CatalogSession::Borrowed(host.borrowed, host.busy);
        if (host.rowCount) session.SetOwnerRowCount(host.rowCount);
        return session;
    }
    // A failed login has shown its report; the window still opens and offers Connect again.
    return CatalogSession::Own(login(host.login));
}

// Replaces an empty function with the normal catalog login, because MakeSession and ConnectAgain
// call the login without testing it.
TfrmCatalog::LoginFunction DefaultLogin(TfrmCatalog::LoginFunction login) {
    if (login) return login;
    return [](const LoginInfo& info) { return OpenConnection(info, ConnectionVariant::Catalog); };
}

}  // namespace

// MakeSession reads host_ and login_, so the class must declare both before session_: members are
// initialised in declaration order, whatever the order of this list. The host parameter has been
// moved from, so the body has to use host_.
TfrmCatalog::TfrmCatalog(CatalogHost host, QWidget* parent, LoginFunction login)
    : QWidget(parent, Qt::Tool),
      host_(std::move(host)),
      login_(DefaultLogin(std::move(login))),
      session_(MakeSession(host_, login_)),
      tree_(LoginText(host_.login.ServerName)) {
    setObjectName(QStringLiteral("frmCatalog"));
    setWindowTitle(QStringLiteral("Catalog"));
    // Must come before BuildControls, which already creates the server's item and takes its icon
    // from this list.
    images_ = CatalogImages();
    BuildControls();
    // Escape closes the window as its close button does: without a window manager there is
    // no close button, and the window would stay above the frame for good.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close,
                                 Qt::WidgetWithChildrenShortcut);
    escape->setObjectName(QStringLiteral("scClose"));
    const qreal scale = FormScale(*this);
    resize(qRound(468 * scale), qRound(285 * scale));
    if (QScreen* screen = this->screen()) {
        // The available area leaves out task bars and docks, so the window is centred in the space
        // it can really use.
        QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    // Comes last because it sets the Connect again button and the status label, which
    // BuildControls creates.
    ShowLoginState();
}

TfrmCatalog::~TfrmCatalog() {
    // The children go after the tree model and the session: no handler may run meanwhile.
    disconnect(trvMain_, nullptr, this, nullptr);
    disconnect(edtFilter_, nullptr, this, nullptr);
    CloseCatalogConnection();
    // The login is kept for the whole life of the window because ConnectAgain needs the password,
    // so it can be wiped only here.
    WipePassword(host_.login);
}

void TfrmCatalog::CloseCatalogConnection() {
    session_.Close();
}

// Creates the widgets first and connects their signals at the end, so that no handler runs before
// every control it touches exists.
void TfrmCatalog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("   Database Catalog"), this);
    header->setObjectName(QStringLiteral("Panel1"));
    QFont headerFont(QStringLiteral("Arial"), 11);
    header->setFont(headerFont);
    // 26 pixels, or more where the font in use needs them.
    header->setFixedHeight(std::max(26, QFontMetrics(headerFont).height() + 8));
    header->setStyleSheet(QStringLiteral("color: #606060;"));
    panel1_ = header;
    layout->addWidget(header);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter_ = splitter;
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(4);
    layout->addWidget(splitter, 1);

    auto* panel2 = new QWidget(splitter);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* left = new QVBoxLayout(panel2);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    edtFilter_ = new QLineEdit(panel2);
    edtFilter_->setObjectName(QStringLiteral("edtFilter"));
    edtFilter_->setPlaceholderText(QStringLiteral("Filter by name"));
    edtFilter_->setClearButtonEnabled(true);
    left->addWidget(edtFilter_);
    trvMain_ = new QTreeWidget(panel2);
    trvMain_->setObjectName(QStringLiteral("trvMain"));
    trvMain_->setHeaderHidden(true);
    trvMain_->setIndentation(19);
    trvMain_->setUniformRowHeights(true);
    // Whole names and a horizontal scroll bar rather than names cut short.
    trvMain_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    trvMain_->header()->setStretchLastSection(false);
    trvMain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // MakeItem copies whatever nodes the tree already has. This is the only top-level item, and
    // ServerItem relies on finding it at index 0.
    trvMain_->addTopLevelItem(MakeItem(&tree_.Server()));
    left->addWidget(trvMain_, 1);
    btnConnectAgain_ = new QToolButton(panel2);
    btnConnectAgain_->setObjectName(QStringLiteral("btnConnectAgain"));
    btnConnectAgain_->setText(QStringLiteral("Connect again"));
    btnConnectAgain_->setToolTip(QStringLiteral("Log in again for the catalog"));
    btnConnectAgain_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    left->addWidget(btnConnectAgain_);

    panel3_ = new QStackedWidget(splitter);
    panel3_->setObjectName(QStringLiteral("Panel3"));
    panel3_->addWidget(new QWidget(panel3_));  // before the first view: empty

    grdMain_ = new QTableWidget(panel3_);
    grdMain_->setObjectName(QStringLiteral("grdMain"));
    grdMain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMain_->verticalHeader()->hide();
    grdMain_->verticalHeader()->setDefaultSectionSize(grdMain_->fontMetrics().height() + 4);
    grdMain_->setShowGrid(true);
    grdMain_->setWordWrap(false);
    panel3_->addWidget(grdMain_);

    lstMain_ = new QTreeWidget(panel3_);
    lstMain_->setObjectName(QStringLiteral("lstMain"));
    lstMain_->setRootIsDecorated(false);
    lstMain_->setAlternatingRowColors(true);
    lstMain_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstMain_->setHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value")});
    panel3_->addWidget(lstMain_);

    textPane_ = new QWidget(panel3_);
    auto* textLayout = new QVBoxLayout(textPane_);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(2);
    btnOpenInQuery_ = new QToolButton(textPane_);
    btnOpenInQuery_->setObjectName(QStringLiteral("btnOpenInQuery"));
    btnOpenInQuery_->setText(QStringLiteral("Open in query window"));
    btnOpenInQuery_->setToolTip(QStringLiteral("Put this text into a new query set"));
    textLayout->addWidget(btnOpenInQuery_, 0, Qt::AlignLeft);
    txtMain_ = MakeSourceTextPane(textPane_);
    textLayout->addWidget(txtMain_, 1);
    panel3_->addWidget(textPane_);

    // The order fixes the splitter indexes: the tree band is 0 and the details are 1, as the
    // stretch factor below and FitTreeBand expect.
    splitter->addWidget(panel2);
    splitter->addWidget(panel3_);
    splitter->setStretchFactor(1, 1);
    const qreal scale = FormScale(*this);
    // At scale 1 the two parts and the 4-pixel handle add up to the form's width: 200 + 264 + 4 =
    // 468.
    splitter->setSizes({qRound(200 * scale), qRound(264 * scale)});

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setContentsMargins(4, 2, 4, 2);
    lblStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblStatus_);

    // Connected before the lambda below, so the new rows are already in place when the band's
    // fitting is scheduled.
    connect(trvMain_, &QTreeWidget::itemExpanded, this, &TfrmCatalog::trvMainExpanding);
    // Once the new rows are laid out: the band as wide as its longest name.
    connect(trvMain_, &QTreeWidget::itemExpanded, this,
            [this] { QTimer::singleShot(0, this, &TfrmCatalog::FitTreeBand); });
    connect(trvMain_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { trvMainChanging(current); });
    connect(edtFilter_, &QLineEdit::textChanged, this, &TfrmCatalog::SetFilter);
    connect(btnConnectAgain_, &QToolButton::clicked, this, &TfrmCatalog::ConnectAgain);
    connect(btnOpenInQuery_, &QToolButton::clicked, this, &TfrmCatalog::OpenInQueryWindow);
}

// Builds the item for a node and, by recursion, for all nodes below it; the caller inserts the
// result into the widget. The item stores a bare address, so the node must stay where it is for as
// long as the item can be used.
QTreeWidgetItem* TfrmCatalog::MakeItem(CatalogNode* node) {
    auto* item = new QTreeWidgetItem(QStringList{node->Text()});
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    // A category shows the open folder while it is selected.
    QIcon icon = images_.value(ImageIndex(node->Kind(), false));
    int selected = ImageIndex(node->Kind(), true);
    if (selected != ImageIndex(node->Kind(), false))
        icon.addPixmap(images_.value(selected).pixmap(16, 16), QIcon::Selected);
    item->setIcon(0, icon);
    // An unread node has no child items yet, so without this policy it would have no button and
    // the user could not ask for its members.
    if (ExpandsLazily(node->Kind()) && !node->Filled())
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    QList<QTreeWidgetItem*> children;
    children.reserve(node->ChildCount());
    for (const auto& child : node->Children()) children << MakeItem(child.get());
    item->addChildren(children);
    return item;
}

// Gives null for a null item, and also for an item without the role, since the missing value
// converts to 0. Callers test the result instead of the item.
CatalogNode* TfrmCatalog::NodeOf(QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    return reinterpret_cast<CatalogNode*>(item->data(0, kNodeRole).value<quintptr>());
}

QTreeWidgetItem* TfrmCatalog::ServerItem() const {
    return trvMain_->topLevelItem(0);
}

// Compares the whole text, case included, and returns the first match. A null parent gives null,
// so lookups can be nested without a test at each level.
QTreeWidgetItem* TfrmCatalog::ChildItem(QTreeWidgetItem* parent, const QString& text) {
    if (!parent) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
}

// Brings an item up to date with its node by position: item i stands for child i, so nodes may
// only be appended, not reordered or removed. With 3 items and 5 nodes, items are made for nodes 3
// and 4. The texts of existing items are not refreshed.
void TfrmCatalog::SyncChildren(QTreeWidgetItem* item) {
    CatalogNode* node = NodeOf(item);
    if (!node) return;
    QList<QTreeWidgetItem*> added;
    // Collected before the loop below but inserted after it, so the recursion visits only the old
    // children; MakeItem has already built the new ones completely.
    for (int i = item->childCount(); i < node->ChildCount(); ++i) added << MakeItem(node->Child(i));
    // Existing children may have been filled too (a database fills its categories).
    for (int i = 0; i < item->childCount(); ++i) SyncChildren(item->child(i));
    if (!added.isEmpty()) item->addChildren(added);
    // A node that was read and turned out empty loses its expand button; one with children keeps
    // it.
    if (node->Filled())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    NodeKind kind = node->Kind();
    // Objects that have just arrived must obey a filter typed earlier. This has to follow
    // addChildren, because hiding an item has no effect until it is in a view.
    if (kind == NodeKind::TablesFolder || kind == NodeKind::ViewsFolder ||
        kind == NodeKind::ProceduresFolder)
        ApplyFilter(item);
}

// Reads a node's members the first time it is opened. A filled node returns at once, so folding
// and unfolding it again costs no query.
void TfrmCatalog::trvMainExpanding(QTreeWidgetItem* item) {
    CatalogNode* node = NodeOf(item);
    if (!node || node->Filled() || !ExpandsLazily(node->Kind())) return;
    SetBusyCursor(true);
    trvMain_->setUpdatesEnabled(false);
    Outcome outcome = node->Kind() == NodeKind::DatabaseFolder ? FillDatabases(session_, *node)
                                                               : ExpandNode(session_, *node);
    // Runs whatever the outcome, so the widget matches the nodes even after a call that did not
    // finish with Done.
    SyncChildren(item);
    trvMain_->setUpdatesEnabled(true);
    SetBusyCursor(false);
    if (Report(outcome)) {
        SetStatus(QString());
    } else {
        // Nothing was read: fold it again so that the next expansion asks once more.
        QSignalBlocker block(trvMain_);
        item->setExpanded(false);
    }
}

// Widens the tree band to fit its longest visible name, and the window with it, so the details
// keep their width if the screen has room. With parts of 200 and 264 and a need of 260, the window
// grows by 60, the total becomes 524 and the parts 260 and 264.
void TfrmCatalog::FitTreeBand() {
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() < 2) return;
    // The view's own measure of its visible rows, indentation and icons included.
    const QAbstractItemView* view = trvMain_;
    const int needed = view->sizeHintForColumn(0) + 2 * trvMain_->frameWidth() +
                       trvMain_->verticalScrollBar()->sizeHint().width() + 4;
    const int grow = needed - sizes[0];
    // The band only ever grows here; shorter names do not take back width that it already has.
    if (grow <= 0) return;
    // The window grows as far as its screen allows; the details keep a third of it at least.
    int width = this->width() + grow;
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The frame's borders count too: their width is taken off, so that the window fits on the
        // screen together with its decoration.
        width = std::min(width, area.width() - (frameGeometry().width() - this->width()));
        // Shifts the window left when its right edge would leave the screen, but not beyond the
        // screen's left edge.
        if (x() + width > area.right()) move(std::max(area.left(), area.right() - width), y());
    }
    // Has to be worked out before resize, after which this->width() would already include the
    // growth.
    const int total = sizes[0] + sizes[1] + width - this->width();
    resize(width, height());
    // Matters when the screen limited the growth: of a total of 524 the band gets at most 349,
    // even if the names need more.
    const int band = std::min(needed, total * 2 / 3);
    splitter_->setSizes({band, total - band});
}

// Shows the details of the newly selected node. The current item can be null, for which NodeOf
// gives null and nothing changes.
void TfrmCatalog::trvMainChanging(QTreeWidgetItem* item) {
    CatalogNode* node = NodeOf(item);
    if (!node) return;
    SetBusyCursor(true);
    DetailView view;
    // The setting is read at each selection, so a new limit applies from the next node on without
    // reopening the window.
    Outcome outcome = ShowDetail(session_, *node, BrowseLimit(ReadSetting("MaxBrowse", "")), view);
    if (node->Kind() == NodeKind::Server) SyncChildren(item);
    SetBusyCursor(false);
    // On failure the previous details stay on screen, and the status line keeps the reason that
    // Report put there.
    if (!Report(outcome)) return;
    ShowView(view);
    SetStatus(view.status);
}

// Fills the pane that the view names and only then brings it to the front. A view without a pane
// leaves the current one showing.
void TfrmCatalog::ShowView(const DetailView& view) {
    switch (view.pane) {
        case DetailView::Pane::None:
            return;
        case DetailView::Pane::Grid:
            ShowGrid(view.grid);
            panel3_->setCurrentWidget(grdMain_);
            return;
        case DetailView::Pane::List:
            ShowList(view);
            panel3_->setCurrentWidget(lstMain_);
            return;
        case DetailView::Pane::Text:
            txtMain_->setReadOnly(false);
            txtMain_->setText(view.text);
            txtMain_->setReadOnly(true);
            // Needs both a text and a host that can take it; OpenInQueryWindow tests the same two
            // conditions again.
            btnOpenInQuery_->setEnabled(!view.text.isEmpty() &&
                                        static_cast<bool>(host_.openInQueryWindow));
            panel3_->setCurrentWidget(textPane_);
            return;
    }
}

void TfrmCatalog::ShowGrid(const DetailGrid& grid) {
    grdMain_->setUpdatesEnabled(false);
    grdMain_->clear();
    grdMain_->setColumnCount(static_cast<int>(grid.titles.size()));
    grdMain_->setRowCount(static_cast<int>(grid.rows.size()));
    grdMain_->setHorizontalHeaderLabels(grid.titles);
    for (int r = 0; r < grid.rows.size(); ++r) {
        const QStringList& row = grid.rows[r];
        // Bounded by both lengths: values beyond the last title are dropped, and a short row
        // leaves its remaining cells empty.
        for (int c = 0; c < row.size() && c < grid.titles.size(); ++c)
            grdMain_->setItem(r, c, new QTableWidgetItem(row[c]));
    }
    // Each column as wide as its title asks, or as its values need (up to a limit).
    grdMain_->resizeColumnsToContents();
    for (int c = 0; c < grdMain_->columnCount(); ++c) {
        // The limit of 400 applies to the content only, not to the width the view asks for.
        // Content of 620 with no width given ends at 400, content of 60 with a width of 90 ends at
        // 90, and a given 450 stays 450. The default of -1 always loses to the content.
        int width = std::min(grdMain_->columnWidth(c), 400);
        grdMain_->setColumnWidth(c, std::max(width, grid.widths.value(c, -1)));
    }
    grdMain_->setUpdatesEnabled(true);
}

// Clearing removes the rows but keeps the headings set in BuildControls. The column widths are
// reset each time, so a width the user dragged lasts until the next list.
void TfrmCatalog::ShowList(const DetailView& view) {
    lstMain_->clear();
    lstMain_->setColumnWidth(0, 130);
    lstMain_->setColumnWidth(1, 350);
    QList<QTreeWidgetItem*> items;
    for (const auto& [variable, value] : view.list)
        items << new QTreeWidgetItem(QStringList{variable, value});
    lstMain_->addTopLevelItems(items);
}

// Walks server, databases folder, database and category, and filters only the objects below the
// categories; databases and categories stay visible. It relies on the databases folder being the
// server's first child. Categories read later are filtered by SyncChildren.
void TfrmCatalog::SetFilter(const QString& text) {
    filter_ = text.trimmed();
    QTreeWidgetItem* databases = ServerItem()->child(0);
    for (int d = 0; d < databases->childCount(); ++d) {
        QTreeWidgetItem* database = databases->child(d);
        for (int c = 0; c < database->childCount(); ++c) ApplyFilter(database->child(c));
    }
}

// Hides objects whose name does not contain the filter, ignoring case: "ord" keeps Orders and
// hides Customers. An empty filter shows everything again, as no item is removed.
void TfrmCatalog::ApplyFilter(QTreeWidgetItem* category) {
    for (int i = 0; i < category->childCount(); ++i) {
        QTreeWidgetItem* object = category->child(i);
        object->setHidden(!filter_.isEmpty() &&
                          !object->text(0).contains(filter_, Qt::CaseInsensitive));
    }
}

// Hands the text to the host, whose false answer is reported as a running query. Success clears
// any earlier message.
void TfrmCatalog::OpenInQueryWindow() {
    if (panel3_->currentWidget() != textPane_ || !host_.openInQueryWindow) return;
    QString text = txtMain_->text();
    if (text.isEmpty()) return;
    SetStatus(host_.openInQueryWindow(text)
                  ? QString()
                  : QStringLiteral("The query window is running a query; try again when it "
                                   "has finished."));
}

void TfrmCatalog::ConnectAgain() {
    // Only a session that owns its connection and has lost or never got it may log in again; a
    // borrowed one belongs to the query window.
    if (!session_.OwnsConnection() || session_.Connected()) return;
    SetBusyCursor(true);
    OwnedConnection connection = login_(host_.login);
    SetBusyCursor(false);
    // After a failed login the session is left as it was, and ShowLoginState shows the button and
    // the message again, so the user can retry.
    if (!(connection == nullptr)) session_.Replace(std::move(connection));
    ShowLoginState();
}

// A borrowed session never counts as failed here, so it never offers the button. The status text
// is replaced in either case, which clears an earlier message once the login has succeeded.
void TfrmCatalog::ShowLoginState() {
    bool failed = session_.OwnsConnection() && !session_.Connected();
    btnConnectAgain_->setVisible(failed);
    SetStatus(failed ? QStringLiteral("The catalog could not log in; use Connect again.")
                     : QString());
}

// Returns true only for Done and then leaves the status line to the caller; otherwise it has set
// the text itself, and the caller must not overwrite it.
bool TfrmCatalog::Report(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return true;
        case Outcome::Busy:
            SetStatus(QStringLiteral(
                "The query window is running a query; select again when it has finished."));
            return false;
        case Outcome::NotConnected:
            ShowLoginState();
            return false;
    }
    return false;
}

void TfrmCatalog::SetStatus(const QString& text) {
    lblStatus_->setText(text);
}

QString TfrmCatalog::StatusText() const {
    return lblStatus_->text();
}

// Escape ends up here as well, since its shortcut calls close. The tree, the filter and the
// connection survive, so showing the window again continues where the user left off.
void TfrmCatalog::closeEvent(QCloseEvent* event) {
    // The window lives as long as its query window: closing only hides it.
    event->ignore();
    hide();
}

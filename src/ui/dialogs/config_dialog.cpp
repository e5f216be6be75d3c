/*
 * Lets the user edit the editor font and two catalog options on two tab pages. The widgets
 * themselves hold the values being edited: FormCreate loads them from the settings store,
 * btnSetFontClick changes only the two font labels, and btnOkClick reads everything back and
 * writes it. The static font chooser reshapes Qt's own font dialog to fixed-pitch families and a
 * small range of sizes, by searching its child widgets.
 */
#include "ui/dialogs/config_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/settings.h"

namespace {

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A stored number as the dialog shows it: "010" reads as 10, text that is no number as the
// fallback.
int StoredNumber(const QString& name, const QString& fallback, int whenNotANumber) {
    bool ok = false;
    // Base 10 is given outright because base 0 would take the leading zero of "010" as octal and
    // yield 8.
    int value = ReadSetting(name, fallback).trimmed().toInt(&ok, 10);
    return ok ? value : whenNotANumber;
}

}  // namespace

TfrmSetup::TfrmSetup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Configuration Screen"));

    PageControl1 = Named(new QTabWidget(this), "PageControl1");

    auto* tbFonts = Named(new QWidget, "tbFonts");
    auto* GroupBox1 = Named(new QGroupBox(QStringLiteral("Font Settings"), tbFonts), "GroupBox1");
    auto* fontGrid = new QGridLayout(GroupBox1);
    fontGrid->addWidget(Named(new QLabel(QStringLiteral("Font Name:")), "Label1"), 0, 0);
    lblFontName = Named(new QLabel, "lblFontName");
    fontGrid->addWidget(lblFontName, 0, 1);
    fontGrid->addWidget(Named(new QLabel(QStringLiteral("Font Size:")), "Label3"), 1, 0);
    lblFontSize = Named(new QLabel, "lblFontSize");
    fontGrid->addWidget(lblFontSize, 1, 1);
    btnSetFont = Named(new QToolButton, "btnSetFont");
    btnSetFont->setText(QStringLiteral("..."));
    btnSetFont->setToolTip(QStringLiteral("Choose the editor font"));
    fontGrid->addWidget(btnSetFont, 0, 2, 2, 1, Qt::AlignVCenter);
    fontGrid->setColumnStretch(1, 1);
    auto* fontsLayout = new QVBoxLayout(tbFonts);
    fontsLayout->addWidget(GroupBox1);
    fontsLayout->addStretch();
    PageControl1->addTab(tbFonts, QStringLiteral("Screen Layout"));

    auto* tbCatalog = Named(new QWidget, "tbCatalog");
    auto* GroupBox2 =
        Named(new QGroupBox(QStringLiteral("Catalog Option"), tbCatalog), "GroupBox2");
    auto* catalogLayout = new QVBoxLayout(GroupBox2);
    chkConn = Named(new QCheckBox(QStringLiteral("Create a secondary DB connection for catalog")),
                    "chkConn");
    chkConn->setLayoutDirection(Qt::RightToLeft);  // caption to the left of the box
    catalogLayout->addWidget(chkConn, 0, Qt::AlignLeft);
    auto* rowsLine = new QHBoxLayout;
    auto* Label5 = Named(new QLabel(QStringLiteral(
                             "Maximum number of rows to return when browsing a table or view")),
                         "Label5");
    Label5->setWordWrap(true);
    rowsLine->addWidget(Label5, 1);
    txtMaxRows = Named(new QLineEdit, "txtMaxRows");
    // Leaves room for about seven digits in the font in use, plus 12 pixels for frame and margins.
    // This sets the width only and does not limit what can be typed.
    txtMaxRows->setFixedWidth(
        txtMaxRows->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    rowsLine->addWidget(txtMaxRows, 0, Qt::AlignTop);
    catalogLayout->addLayout(rowsLine);
    auto* catalogPage = new QVBoxLayout(tbCatalog);
    catalogPage->addWidget(GroupBox2);
    catalogPage->addStretch();
    PageControl1->addTab(tbCatalog, QStringLiteral("DB Catalog"));

    auto* Panel1 = Named(new QWidget, "Panel1");
    auto* buttons = new QHBoxLayout(Panel1);
    btnOk = Named(new QPushButton(QStringLiteral("&Ok")), "btnOk");
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel")), "btnCancel");
    // Enter presses neither button.
    for (QPushButton* button : {btnOk, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttons->addWidget(btnOk);
    buttons->addStretch();
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(Panel1);
    // A dialog border: not resizable, at least the designed client area.
    setFixedSize(sizeHint().expandedTo(QSize(320, 240)));

    connect(btnSetFont, &QToolButton::clicked, this, &TfrmSetup::btnSetFontClick);
    // The settings are written before accept() closes the dialog, so code that runs after exec()
    // returns already reads the new values.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        btnOkClick();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Needs every widget above, since it fills them without checking for null.
    FormCreate();
}

// Only the exact text "1" ticks the connection box. Anything else, such as "true", shows it
// unticked, and OK then stores "0".
void TfrmSetup::FormCreate() {
    lblFontName->setText(
        ReadSetting(QStringLiteral("FontName"), QString::fromLatin1(settings::kDefaultFontName)));
    // The size is shown as stored, even outside the chooser's range: a stored 20 appears as 20 and
    // OK writes it back, unless a new font is chosen first.
    lblFontSize->setText(QString::number(StoredNumber(
        QStringLiteral("FontSize"), QString::fromLatin1(settings::kDefaultFontSize), 10)));
    // The catalog page starts from the store, so that OK without changes keeps what it holds.
    chkConn->setChecked(ReadSetting(QStringLiteral("SecondDBConn"),
                                    QString::fromLatin1(settings::kDefaultSecondDBConn)) ==
                        QLatin1String("1"));
    // The fallback is an empty text, which is no number, so a missing or unreadable setting leaves
    // the field blank instead of showing 0.
    const QString maxBrowse = ReadSetting(QStringLiteral("MaxBrowse"), QString());
    bool numeric = false;
    const int rows = maxBrowse.trimmed().toInt(&numeric, 10);
    txtMaxRows->setText(numeric ? QString::number(rows) : QString());
    PageControl1->setCurrentIndex(0);
}

namespace {

// Recognises the size list by its contents: every row must read as a whole number. A list of
// families or styles fails at its first name, and an empty list does not count as a size list.
bool IsSizeList(const QListView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr || model->rowCount() == 0) return false;
    for (int row = 0; row < model->rowCount(); ++row) {
        bool number = false;
        model->index(row, 0).data().toString().toInt(&number);
        if (!number) return false;
    }
    return true;
}

// Qt's font dialog has no size range: its size list shows only the sizes in range (the list
// is refilled for every family), the size box takes no other, and its effects (underline,
// strike-out), which are never used, are not offered.
void LimitFontDialog(QFontDialog& dialog, int minSize, int maxSize) {
    for (QListView* view : dialog.findChildren<QListView*>()) {
        if (!IsSizeList(*view)) continue;
        // Asks the view for its model on each run, because the number of rows and their sizes can
        // differ after a refill.
        auto hideOutside = [view, minSize, maxSize] {
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const int size = model->index(row, 0).data().toString().toInt();
                view->setRowHidden(row, size < minSize || size > maxSize);
            }
        };
        // A model reset makes the view forget its hidden rows, so they are hidden again after each
        // one. The view is the context object, so the connection ends with it.
        QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, hideOutside);
        hideOutside();
    }
    // Only fields that already have a validator get the new range; replacing it on the others
    // would stop the user from typing names there. The edit owns its new validator.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
        if (edit->validator() != nullptr)
            edit->setValidator(new QIntValidator(minSize, maxSize, edit));
    // The effects group is told apart by the check boxes inside it; groups without one stay
    // visible.
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        if (!group->findChildren<QCheckBox*>().isEmpty()) group->hide();
}

}  // namespace

std::optional<QFont> TfrmSetup::ChooseFixedPitchFont(const QFont& initial, QWidget* parent) {
    QFontDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    // Qt's own dialog, which honours the font filter on every platform.
    dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    // Qt filters the family list only when the writing system is picked: pick the one shown
    // again, so that the list obeys the options set above.
    if (auto* writingSystems = dialog.findChild<QComboBox*>())
        emit writingSystems->activated(writingSystems->currentIndex());
    // Has to run once the lists hold entries, since an empty list would not be taken for the size
    // list and would stay unlimited.
    LimitFontDialog(dialog, kMinFontSize, kMaxFontSize);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFont();
}

void TfrmSetup::btnSetFontClick() {
    QFont initial(lblFontName->text());
    // A label that is no number converts to 0 and so starts at 7, while a stored 20 starts at 14.
    initial.setPointSize(std::clamp(lblFontSize->text().toInt(), kMinFontSize, kMaxFontSize));
    std::optional<QFont> chosen = chooseFont_(initial, this);
    // Cancelling leaves both labels, and so what OK will write, as they were.
    if (!chosen) return;
    // Only family and size are taken; the style chosen is not used.
    lblFontName->setText(chosen->family());
    // pointSize() is -1 for a font whose size was set in pixels; the smallest size stands in for
    // it.
    int size = chosen->pointSize() > 0 ? chosen->pointSize() : kMinFontSize;
    lblFontSize->setText(QString::number(std::clamp(size, kMinFontSize, kMaxFontSize)));
}

// The four values are written one by one, whether or not they changed.
void TfrmSetup::btnOkClick() {
    WriteSetting(QStringLiteral("SecondDBConn"),
                 chkConn->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    bool numeric = false;
    // The whole text must be a number that fits an int: a blank field, "12abc" or 99999999999 all
    // store 0, and the next opening shows that 0.
    const int rows = txtMaxRows->text().trimmed().toInt(&numeric, 10);
    WriteSetting(QStringLiteral("MaxBrowse"), QString::number(numeric ? rows : 0));
    WriteSetting(QStringLiteral("FontName"), lblFontName->text());
    WriteSetting(QStringLiteral("FontSize"), lblFontSize->text());
}

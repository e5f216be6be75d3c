/*
 * Checks the configuration dialog from the stored settings to the screen and back. A table of
 * store contents drives the main test: it fills the store, opens a TfrmSetup, compares the
 * controls, presses OK and reads the raw values again. The other tests change controls first and
 * then press OK or Cancel. A chooser function replaces the font dialog in most font tests, and
 * only the last test opens the real one. Each test has its own TempSettings, created before the
 * dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ui/dialogs/config_dialog.h"
#include "ui/support/temp_settings.h"

namespace {

// Uses EXPECT because a fatal ASSERT is allowed only in functions that return void, and this one
// has to return the child.
template <typename T>
T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

struct Stored {
    const char* name;
    const char* value;  // nullptr: not in the store
};

// One row of the table: what the store holds, what the dialog must show for it, and what an
// untouched OK must write. Shown and saved values can differ: an empty row limit is saved as 0.
struct OpenCase {
    const char* label;
    std::vector<Stored> store;
    const char* fontName;
    const char* fontSize;
    bool secondConnection;
    const char* maxRows;
    // What OK without a change leaves in the store.
    const char* savedSecondDBConn;
    const char* savedMaxBrowse;
};

// GoogleTest finds this by argument lookup and prints the label for a failed case instead of the
// raw bytes, so it has to stay in the same namespace as OpenCase.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.label;
}

class ConfigOpenTest : public testing::TestWithParam<OpenCase> {
protected:
    TempSettings store_;
};

TEST_P(ConfigOpenTest, OpensWithTheStoreAndOkWithoutChangesKeepsIt) {
    const OpenCase& c = GetParam();
    // Written before the dialog is built, since the controls are compared right after
    // construction.
    for (const Stored& value : c.store)
        WriteSetting(QString::fromLatin1(value.name), QString::fromLatin1(value.value));

    TfrmSetup dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configuration Screen"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblFontName")->text(), QString::fromLatin1(c.fontName));
    EXPECT_EQ(Child<QLabel>(dialog, "lblFontSize")->text(), QString::fromLatin1(c.fontSize));
    EXPECT_EQ(Child<QCheckBox>(dialog, "chkConn")->isChecked(), c.secondConnection);
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtMaxRows")->text(), QString::fromLatin1(c.maxRows));

    Child<QPushButton>(dialog, "btnOk")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(store_.raw(QStringLiteral("SecondDBConn")), QString::fromLatin1(c.savedSecondDBConn));
    EXPECT_EQ(store_.raw(QStringLiteral("MaxBrowse")), QString::fromLatin1(c.savedMaxBrowse));
    // The font is saved as shown, not as it was stored: a size of 010 appears as 10 and goes back
    // as 10.
    EXPECT_EQ(store_.raw(QStringLiteral("FontName")), QString::fromLatin1(c.fontName));
    EXPECT_EQ(store_.raw(QStringLiteral("FontSize")), QString::fromLatin1(c.fontSize));
}

// A missing flag counts as on and is saved as 1, while a flag of yes counts as off and is saved as
// 0. A missing or unreadable limit is shown empty and saved as 0, and an unreadable font size
// becomes 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigOpenTest,
    testing::Values(OpenCase{"fresh store", {}, "Courier New", "10", true, "", "1", "0"},
                    OpenCase{"stored values",
                             {{"FontName", "DejaVu Sans Mono"},
                              {"FontSize", "12"},
                              {"SecondDBConn", "0"},
                              {"MaxBrowse", "500"}},
                             "DejaVu Sans Mono",
                             "12",
                             false,
                             "500",
                             "0",
                             "500"},
                    OpenCase{"size with a leading zero",
                             {{"FontSize", "010"}},
                             "Courier New",
                             "10",
                             true,
                             "",
                             "1",
                             "0"},
                    OpenCase{"size that is no number",
                             {{"FontSize", "large"}},
                             "Courier New",
                             "10",
                             true,
                             "",
                             "1",
                             "0"},
                    // Only "1" asks for a connection of its own.
                    OpenCase{"flag that is not 1",
                             {{"SecondDBConn", "yes"}},
                             "Courier New",
                             "10",
                             false,
                             "",
                             "0",
                             "0"},
                    OpenCase{"limit that is no number",
                             {{"MaxBrowse", "lots"}},
                             "Courier New",
                             "10",
                             true,
                             "",
                             "1",
                             "0"}),
    [](const testing::TestParamInfo<OpenCase>& info) {
        // Test names may hold only letters, digits and underscores, so "fresh store" becomes
        // fresh_store. The labels must still differ after this. The cast is needed because isalnum
        // is undefined for negative char values.
        std::string name = info.param.label;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ConfigDialogTest, ControlsCarryTheirNames) {
    TempSettings store;
    TfrmSetup dialog;
    for (const char* name : {"PageControl1", "tbFonts", "GroupBox1", "Label1", "lblFontName",
                             "Label3", "lblFontSize", "btnSetFont", "tbCatalog", "GroupBox2",
                             "chkConn", "Label5", "txtMaxRows", "Panel1", "btnOk", "btnCancel"})
        EXPECT_NE(dialog.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST(ConfigDialogTest, RowLimitIsStoredAsAWholeNumber) {
    // The whole text has to be a number once outer blanks are removed: " 42 " gives 42, but 12a
    // gives 0 and not 12. A minus sign is accepted and stored.
    const std::pair<const char*, const char*> cases[] = {
        {"250", "250"}, {"-5", "-5"}, {"12a", "0"}, {"", "0"}, {" 42 ", "42"}};
    for (const auto& [typed, stored] : cases) {
        TempSettings store;
        TfrmSetup dialog;
        Child<QLineEdit>(dialog, "txtMaxRows")->setText(QString::fromLatin1(typed));
        Child<QPushButton>(dialog, "btnOk")->click();
        EXPECT_EQ(store.raw(QStringLiteral("MaxBrowse")), QString::fromLatin1(stored)) << typed;
    }
}

TEST(ConfigDialogTest, ChosenFontIsShownAndStoredOnOk) {
    TempSettings store;
    TfrmSetup dialog;
    QFont offered;
    // Stands in for the modal font dialog, which would block the test, and notes the font it was
    // offered. That must be the one shown at the time, here the default of a fresh store.
    dialog.setFontChooser([&](const QFont& initial, QWidget*) -> std::optional<QFont> {
        offered = initial;
        QFont font(QStringLiteral("DejaVu Sans Mono"), 9);
        font.setBold(true);  // a style chosen in the dialog is not kept
        return font;
    });
    Child<QToolButton>(dialog, "btnSetFont")->click();
    EXPECT_EQ(offered.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(offered.pointSize(), 10);
    EXPECT_EQ(Child<QLabel>(dialog, "lblFontName")->text(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblFontSize")->text(), QStringLiteral("9"));
    Child<QPushButton>(dialog, "btnOk")->click();
    EXPECT_EQ(store.raw(QStringLiteral("FontName")), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(store.raw(QStringLiteral("FontSize")), QStringLiteral("9"));
}

TEST(ConfigDialogTest, FontSizesStayWithinTheOfferedRange) {
    TempSettings store;
    TfrmSetup dialog;
    // A size outside 7 to 14 moves to the nearer end, so 20 becomes 14 and 5 becomes 7, while 11
    // passes unchanged.
    for (auto [chosen, shown] : {std::pair{20, "14"}, std::pair{5, "7"}, std::pair{11, "11"}}) {
        dialog.setFontChooser([chosen](const QFont&, QWidget*) -> std::optional<QFont> {
            return QFont(QStringLiteral("DejaVu Sans Mono"), chosen);
        });
        Child<QToolButton>(dialog, "btnSetFont")->click();
        EXPECT_EQ(Child<QLabel>(dialog, "lblFontSize")->text(), QString::fromLatin1(shown));
    }
}

TEST(ConfigDialogTest, CancelWritesNothing) {
    TempSettings store;
    TfrmSetup dialog;
    dialog.setFontChooser([](const QFont&, QWidget*) -> std::optional<QFont> {
        return QFont(QStringLiteral("DejaVu Sans Mono"), 9);
    });
    Child<QToolButton>(dialog, "btnSetFont")->click();
    Child<QCheckBox>(dialog, "chkConn")->setChecked(false);
    Child<QLineEdit>(dialog, "txtMaxRows")->setText(QStringLiteral("250"));
    Child<QPushButton>(dialog, "btnCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Font, flag and limit were all changed above, so an empty store shows that neither the
    // controls nor Cancel write; a value written early by the font button would be found here.
    EXPECT_TRUE(store.keys().isEmpty()) << store.keys().join(u',').toStdString();
}

TEST(ConfigDialogTest, FontDialogCancelledChangesNothing) {
    TempSettings store;
    TfrmSetup dialog;
    dialog.setFontChooser([](const QFont&, QWidget*) { return std::optional<QFont>(); });
    Child<QToolButton>(dialog, "btnSetFont")->click();
    EXPECT_EQ(Child<QLabel>(dialog, "lblFontName")->text(), QStringLiteral("Courier New"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblFontSize")->text(), QStringLiteral("10"));
}

// Qt makes push buttons inside a dialog auto-default unless told otherwise, and Enter then presses
// one of them. Both properties have to be off on both buttons to prevent that.
TEST(ConfigDialogTest, EnterPressesNeitherButton) {
    TempSettings store;
    TfrmSetup dialog;
    for (const char* name : {"btnOk", "btnCancel"}) {
        auto* button = Child<QPushButton>(dialog, name);
        EXPECT_FALSE(button->isDefault()) << name;
        EXPECT_FALSE(button->autoDefault()) << name;
    }
}

// The real font dialog: it lists fixed-pitch families only.
TEST(ConfigDialogTest, FontDialogOffersFixedPitchFontsOnly) {
    TempSettings store;
    bool inspected = false;
    QStringList listed;
    // The font dialog is modal and holds up the test, so the inspection is queued beforehand and
    // runs inside the dialog's own event loop. It may use the locals by reference because the call
    // below does not return until the dialog is closed.
    QTimer::singleShot(0, [&] {
        auto* fontDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(fontDialog, nullptr);
        EXPECT_TRUE(fontDialog->testOption(QFontDialog::MonospacedFonts));
        EXPECT_FALSE(fontDialog->testOption(QFontDialog::ProportionalFonts));
        // The first list of the dialog holds the families.
        const auto views = fontDialog->findChildren<QListView*>();
        ASSERT_FALSE(views.isEmpty());
        QAbstractItemModel* families = views.first()->model();
        for (int row = 0; row < families->rowCount(); ++row)
            listed << families->index(row, 0).data().toString();
        // The last list holds the sizes: only 7 to 14 are shown, for any family.
        QListView* sizeList = views.last();
        // Choosing another family can refill the size list, so the first and the last family are
        // both tried to see that the limits still hold after a change.
        for (int family : {0, static_cast<int>(families->rowCount()) - 1}) {
            views.first()->setCurrentIndex(families->index(family, 0));
            QStringList shown;
            for (int row = 0; row < sizeList->model()->rowCount(); ++row)
                if (!sizeList->isRowHidden(row))
                    shown << sizeList->model()->index(row, 0).data().toString();
            EXPECT_FALSE(shown.isEmpty());
            for (const QString& size : shown) {
                EXPECT_GE(size.toInt(), 7);
                EXPECT_LE(size.toInt(), 14);
            }
        }
        for (QCheckBox* effect : fontDialog->findChildren<QCheckBox*>())
            EXPECT_FALSE(effect->isVisibleTo(fontDialog)) << effect->text().toStdString();
        // An ASSERT that fails above leaves only this lambda, not the test. The flag then stays
        // false, and the check after the dialog stops the test.
        inspected = true;
        // Ends the modal loop; the call below then returns no font, which is what its EXPECT_FALSE
        // wants.
        fontDialog->reject();
    });
    EXPECT_FALSE(
        TfrmSetup::ChooseFixedPitchFont(QFont(QStringLiteral("Courier New"), 10), nullptr));
    ASSERT_TRUE(inspected);
    ASSERT_FALSE(listed.isEmpty());
    for (const QString& family : listed)
        EXPECT_TRUE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    // If all installed fonts were fixed-pitch, even an unfiltered list would pass the loop above.
    bool proportionalExists = false;
    for (const QString& family : QFontDatabase::families())
        proportionalExists = proportionalExists || !QFontDatabase::isFixedPitch(family);
    EXPECT_TRUE(proportionalExists) << "no proportional font installed: the check proves nothing";
}

}  // namespace

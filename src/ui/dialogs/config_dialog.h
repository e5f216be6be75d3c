#pragma once

#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// The settings dialog "Configuration Screen": the query editors' font and the catalog options.
// It opens with what the store holds and writes all four values on OK, nothing on Cancel.
class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetup(QWidget* parent = nullptr);

    // Asks for a font, starting from `initial`; nothing when the user cancels. The default
    // shows a QFontDialog offering fixed-pitch fonts only. Tests replace it.
    using FontChooser = std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)>;
    void setFontChooser(FontChooser chooser) { chooseFont_ = std::move(chooser); }
    static std::optional<QFont> ChooseFixedPitchFont(const QFont& initial, QWidget* parent);

    // The editor font sizes the dialog offers; a chosen size outside is brought inside.
    static constexpr int kMinFontSize = 7;
    static constexpr int kMaxFontSize = 14;

    void btnSetFontClick();
    void btnOkClick();

private:
    void FormCreate();

    QTabWidget* PageControl1;
    QLabel* lblFontName;
    QLabel* lblFontSize;
    QToolButton* btnSetFont;
    QCheckBox* chkConn;
    QLineEdit* txtMaxRows;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    FontChooser chooseFont_ = &TfrmSetup::ChooseFixedPitchFont;
};

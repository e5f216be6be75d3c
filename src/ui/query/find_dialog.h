#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

// What a search looks for and how.
struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool down = true;
};

// The small modeless Find and Replace dialogs ("FindDialog1", "ReplaceDialog1"): text,
// Match Case, Whole Word and Up/Down; the Replace one adds the replacement text, Replace and
// Replace All. They act through their signals and stay open beside the window.
class FindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    FindReplaceDialog(bool replace, QWidget* parent = nullptr);

    QString FindText() const;
    QString ReplaceText() const;
    FindOptions Options() const;
    void SetFindText(const QString& text);

signals:
    void findNext();
    void replace(bool all);

private:
    QLineEdit* txtFind_;
    QLineEdit* txtReplace_ = nullptr;
    QCheckBox* chkMatchCase_;
    QCheckBox* chkWholeWord_;
    QRadioButton* rdbUp_;
    QRadioButton* rdbDown_;
};

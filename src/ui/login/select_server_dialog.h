#pragma once

#include <QDialog>
#include <QString>

class QListWidget;

// "Select Server": the servers that the client library can find.
class TfrmSelServer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelServer(QWidget* parent = nullptr);

    // Fills the list, shows the dialog modally; the chosen name, "" when cancelled or none.
    QString Execute();
    // Fills the list again (Refresh) and selects the first name.
    void FillList();
    const QString& Chosen() const { return chosen_; }

private:
    void btnOkClick();
    void btnCancelClick();

    QListWidget* lstMain_;
    QString chosen_;
};

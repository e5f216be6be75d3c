#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;

// The About box: product, version from the program's version file, icon and the maker's web
// address, which opens in the desktop's default browser.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // versionFile: the version information to read (the program's own when empty).
    explicit TAboutBox(QWidget* parent = nullptr, const QString& versionFile = QString());

    static QUrl WebAddress();
    void Label5Click();

private:
    void FormCreate(const QString& versionFile);

    QLabel* Image1;
    QLabel* lblVersion;
};

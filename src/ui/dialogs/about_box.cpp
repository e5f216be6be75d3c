/*
 * Builds the About box in code: a raised panel with icon, product, version and contact lines, and
 * an OK button below it. The constructor lays out the widgets and fixes the dialog's size, then
 * FormCreate fills in the version text and the picture. A click on the web line comes back through
 * Label5Click, which hands the address to the desktop.
 */
#include "ui/dialogs/about_box.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/app_info.h"
#include "base/glob.h"
#include "ui/resources/app_icon.h"

namespace {

// The label starts without a parent; the layout it is added to gives it one, and that parent then
// deletes it.
QLabel* NamedLabel(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent, const QString& versionFile) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));

    auto* Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    Image1 = NamedLabel(QString(), "Image1");
    Image1->setFixedSize(65, 57);
    // QIcon::pixmap may return a picture smaller than the size asked for; scaling stretches it
    // over the whole 65 by 57 label.
    Image1->setScaledContents(true);

    auto* ProductName = NamedLabel(QString::fromLatin1(app_info::kApplication), "ProductName");
    QFont productFont(QStringLiteral("Arial"), 16);
    productFont.setBold(true);
    ProductName->setFont(productFont);

    lblVersion = NamedLabel(QString(), "lblVersion");
    lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The text shown and the page opened both come from WebAddress, so they cannot drift apart.
    const QString address = WebAddress().toString();
    auto* Label5 = NamedLabel(
        QStringLiteral("<a href=\"%1\" style=\"color:blue; text-decoration:underline\">%1</a>")
            .arg(address.toHtmlEscaped()),
        "Label5");
    Label5->setTextFormat(Qt::RichText);
    // With external links on, QLabel would open the address itself and not emit linkActivated, so
    // Label5Click would not run.
    Label5->setOpenExternalLinks(false);
    Label5->setCursor(Qt::PointingHandCursor);
    connect(Label5, &QLabel::linkActivated, this, [this] { Label5Click(); });

    auto* grid = new QGridLayout(Panel1);
    // The icon spans the first three rows of column 0; the texts stack in column 1, which takes
    // the spare width.
    grid->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(NamedLabel(QStringLiteral("For Microsoft SQL Server 6.5"), "Label2"), 1, 1);
    grid->addWidget(lblVersion, 2, 1);
    grid->addWidget(NamedLabel(QStringLiteral("Brantle Software"), "Label1"), 3, 1);
    grid->addWidget(NamedLabel(QStringLiteral("Mail: quillon@brantle.example"), "Label3"), 4, 1);
    auto* webLine = new QHBoxLayout;
    webLine->addWidget(NamedLabel(QStringLiteral("Web: "), "Label4"));
    webLine->addWidget(Label5);
    webLine->addStretch();
    grid->addLayout(webLine, 5, 1);
    grid->setColumnStretch(1, 1);

    auto* OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // The larger value wins in each direction: a hint of 250 by 260 gives 298 by 260.
    setFixedSize(sizeHint().expandedTo(QSize(298, 213)));

    // Comes last because it writes to lblVersion and Image1, which must exist by then.
    FormCreate(versionFile);
}

QUrl TAboutBox::WebAddress() {
    return QUrl(QStringLiteral("https://www.brantle.example/quillon"));
}

void TAboutBox::FormCreate(const QString& versionFile) {
    char version[260] = {};
    const QString file = versionFile.isEmpty() ? ProgramVersionFile() : versionFile;
    // Without a version file the label still names the version the program was built as.
    if (ReadVersionString(file, QStringLiteral("FileVersion"), version, sizeof version) > 0)
        lblVersion->setText(QStringLiteral("Version ") + QString::fromUtf8(version));
    else
        lblVersion->setText(QStringLiteral("Version ") + app_info::versionText());
    // The application's window icon is preferred; the built-in one steps in only when none was
    // set.
    const QIcon icon =
        QApplication::windowIcon().isNull() ? QuillonIcon() : QApplication::windowIcon();
    Image1->setPixmap(icon.pixmap(QSize(65, 57)));
}

void TAboutBox::Label5Click() {
    // A failure to open the browser is not reported.
    QDesktopServices::openUrl(WebAddress());
}

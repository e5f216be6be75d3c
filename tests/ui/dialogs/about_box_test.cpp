/*
 * Builds the About box in several ways and checks what a user would see or trigger: the version
 * text, the named controls, the link and the OK button. Controls are looked up by object name, so
 * renaming one breaks these tests. Version texts come from files written to a temporary directory,
 * and links go to a recorder registered with QDesktopServices, so no browser opens.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "base/app_info.h"
#include "ui/dialogs/about_box.h"

namespace {

// Takes the place of the desktop's browser for https links.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // The handler is called by its slot name, so open must stay a slot of a Q_OBJECT class; the
    // moc file included at the end supplies the code for that.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Unregistering keeps QDesktopServices from calling a recorder that is gone.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Each call reuses the same name, and WriteOnly truncates, so no line of an earlier case remains.
// The QFile closes on return, which flushes the content before the box reads it.
QString WriteVersionFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("quillon.version"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

TEST(AboutBoxTest, ShowsTheVersionOfTheVersionFile) {
    QTemporaryDir dir;
    const struct {
        QByteArray content;
        QString shown;
    } cases[] = {
        {"FileVersion=1.0.0.12\n", QStringLiteral("Version 1.0.0.12")},
        {"# build\nProductVersion=9\nFileVersion=2.5.1.0\n", QStringLiteral("Version 2.5.1.0")},
        // Nothing to read: the version the program was built as.
        {"ProductVersion=9\n", QStringLiteral("Version ") + app_info::versionText()},
    };
    for (const auto& c : cases) {
        TAboutBox box(nullptr, WriteVersionFile(dir, c.content));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
        auto* label = box.findChild<QLabel*>(QStringLiteral("lblVersion"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.shown) << c.content.toStdString();
    }
}

TEST(AboutBoxTest, ControlsCarryTheirNamesAndTheIcon) {
    TAboutBox box;
    for (const char* name : {"Panel1", "Image1", "ProductName", "Label2", "lblVersion", "Label4",
                             "Label5", "OKButton"})
        EXPECT_NE(box.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    auto* image = box.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->pixmap().isNull());
}

TEST(AboutBoxTest, LinkOpensTheWebAddressWithTheDesktopHandler) {
    UrlRecorder recorder;
    TAboutBox box;
    auto* link = box.findChild<QLabel*>(QStringLiteral("Label5"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(TAboutBox::WebAddress().toString()));
    // Emitting the signal stands in for a mouse click on the link, so the test needs no text
    // coordinates.
    emit link->linkActivated(TAboutBox::WebAddress().toString());
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), TAboutBox::WebAddress());
}

TEST(AboutBoxTest, OkIsTheDefaultButtonAndCloses) {
    TAboutBox box;
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    box.show();
    ok->click();
    // A fresh QDialog has the result Rejected, so Accepted can come only from the click.
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

}  // namespace

#include "about_box_test.moc"

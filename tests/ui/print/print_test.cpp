/*
 * Prints scripts and result text to PDF files in a temporary folder and reads them back with two
 * external programs, so the checks see what is on the page and not what the printing code reports.
 * One program gives the text page by page, for titles, page numbers and row order, and the other
 * gives an independent page count. The page setup test prints nothing: it answers the modal dialog
 * from a timer and looks at the printer's layout afterwards.
 */
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/print/page_setup.h"
#include "ui/print/result_printer.h"
#include "ui/print/script_printer.h"

namespace {

// Returns the standard output. A program that does not start, runs longer than 30 seconds or exits
// with a code other than 0 is recorded as a failure, but the output read so far is still returned.
QString Run(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program;
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The printed text of a PDF, page by page.
QStringList PdfPages(const QString& pdf) {
    // The "-" sends the text to standard output, and -layout keeps a line number on the same row
    // as its text. Each page ends with a form feed.
    QStringList pages =
        Run(PDFTOTEXT_PROGRAM, {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QChar(u'\f'));
    // The last form feed leaves an empty piece: "a\fb\f" splits into three parts for two pages.
    // Just one piece is dropped, so a page that is really blank still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

int PdfPageCount(const QString& pdf) {
    QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(PDFINFO_PROGRAM, {pdf}));
    // -1 can never equal the size of a page list, so missing output fails the comparison.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A fixed paper size keeps line wrapping and page breaks independent of the default paper of the
// machine.
void ToPdf(QPrinter& printer, const QString& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// A fixed date makes the expected page text the same on every day.
const QDate kPrintDate(2026, 3, 14);

TEST(PrintTest, ScriptHasLineNumbersTitleDateAndPageNumbersOnEveryPage) {
    QTemporaryDir dir;
    QsciScintilla editor;
    QStringList lines;
    for (int n = 1; n <= 150; ++n) lines << QStringLiteral("print 'alpha'");
    // A line far wider than the page wraps instead of being cut off.
    QStringList words;
    // Padding to three digits gives w001 to w060, so no word is part of another. With w1 and w10
    // the search for w1 would succeed on the wrong word.
    for (int n = 1; n <= 60; ++n) words << QStringLiteral("w%1").arg(n, 3, 10, QChar(u'0'));
    lines[74] = QStringLiteral("select '") + words.join(u' ') + QStringLiteral("'");
    editor.setText(lines.join(u'\n'));
    const int marginBefore = editor.marginWidth(0);

    ScriptPrinter printer;
    ToPdf(printer, dir.filePath(QStringLiteral("script.pdf")));
    printer.setTitle(QStringLiteral("/home/ann/reports/monthly.sql"));
    printer.setDate(kPrintDate);
    ASSERT_TRUE(printer.PrintScript(editor));
    EXPECT_EQ(editor.marginWidth(0), marginBefore) << "the editor keeps its own margin";

    const QString pdf = dir.filePath(QStringLiteral("script.pdf"));
    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(PdfPageCount(pdf), pages.size());
    // Built with the default locale, so the expected text follows the settings of the machine that
    // runs the test.
    const QString date = QLocale().toString(kPrintDate, QLocale::ShortFormat);
    QList<int> numbered;
    for (int page = 0; page < pages.size(); ++page) {
        EXPECT_TRUE(pages[page].contains(QStringLiteral("/home/ann/reports/monthly.sql"))) << page;
        EXPECT_TRUE(pages[page].contains(date)) << page;
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Page %1").arg(page + 1))) << page;
        static const QRegularExpression numberedLine(QStringLiteral("^\\s*(\\d+)\\s+\\S"),
                                                     QRegularExpression::MultilineOption);
        for (auto it = numberedLine.globalMatch(pages[page]); it.hasNext();)
            numbered << it.next().captured(1).toInt();
    }
    // Comparing the whole list catches lost, repeated and misplaced lines, also across page
    // breaks.
    QList<int> expected;
    for (int n = 1; n <= 150; ++n) expected << n;
    EXPECT_EQ(numbered, expected);
    const QString all = pages.join(QString());
    // A word broken in two by the wrap would not be found, so wrapping has to keep words whole.
    for (const QString& word : words) EXPECT_TRUE(all.contains(word)) << word.toStdString();
}

TEST(PrintTest, ResultTextUnderItsTitleOnSeveralPages) {
    QTemporaryDir dir;
    QStringList lines;
    for (int n = 1; n <= 200; ++n) lines << QStringLiteral("row %1 | value").arg(n, 4);
    // Wider than the page: wraps, nothing is lost.
    lines[9] = QStringLiteral("wide ") + QString(300, QChar(u'x')) + QStringLiteral(" end-of-wide");
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = dir.filePath(QStringLiteral("result.pdf"));
    ToPdf(printer, pdf);
    ASSERT_TRUE(PrintResultText(lines.join(u'\n'), QFont(QStringLiteral("Courier New"), 10),
                                printer, kPrintDate));
    EXPECT_EQ(printer.docName(), QStringLiteral("Query Result"));

    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 2);
    EXPECT_EQ(PdfPageCount(pdf), pages.size());
    // Carried over from page to page. Row 10 was replaced by the wide line, so the expected number
    // goes from 9 to 11, and after row 200 it stands at 201.
    int nextRow = 1;
    for (int page = 0; page < pages.size(); ++page) {
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Query Result"))) << page;
        EXPECT_TRUE(pages[page].contains(QStringLiteral("Page %1").arg(page + 1))) << page;
        static const QRegularExpression rowLine(QStringLiteral("row\\s+(\\d+) \\| value"));
        for (auto it = rowLine.globalMatch(pages[page]); it.hasNext();) {
            if (nextRow == 10) ++nextRow;  // the wide line
            EXPECT_EQ(it.next().captured(1).toInt(), nextRow);
            ++nextRow;
        }
    }
    EXPECT_EQ(nextRow, 201) << "every row printed once, in order";
    const QString all = pages.join(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("end-of-wide")));
    // No other text on these pages has an x, neither the title nor the rows nor the words around
    // the run. Exactly 300 therefore shows that breaking the run loses and repeats nothing.
    EXPECT_EQ(all.count(QChar(u'x')), 300);
}

TEST(PrintTest, EmptyResultStillPrintsOnePageWithItsTitle) {
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
    ToPdf(printer, pdf);
    ASSERT_TRUE(PrintResultText(QString(), QFont(QStringLiteral("Courier New"), 10), printer));
    EXPECT_EQ(PdfPageCount(pdf), 1);
    // value(0) gives an empty string when there is no page, so the check fails instead of reading
    // past the end.
    EXPECT_TRUE(PdfPages(pdf).value(0).contains(QStringLiteral("Query Result")));
}

}  // namespace

namespace {

// Without a printer the setup is our own small dialog; what it sets is what the next print
// uses.
TEST(PrintTest, SetupForFileOutputSetsPaperAndOrientation) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Cancel comes first because both rounds expect A4 on opening. After a confirmed round the
    // printer would already be on Letter.
    for (bool confirm : {false, true}) {
        // Queued before EditPageSetup blocks, so it fires inside the dialog's own event loop.
        QTimer::singleShot(0, [confirm] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* paper = dialog->findChild<QComboBox*>(QStringLiteral("cmbPaper"));
            auto* orientation = dialog->findChild<QComboBox*>(QStringLiteral("cmbOrientation"));
            ASSERT_TRUE(paper && orientation);
            EXPECT_EQ(paper->currentText(), QPageSize::name(QPageSize::A4));
            // Selects by the page size id stored with the entry, so the label text does not
            // matter.
            paper->setCurrentIndex(paper->findData(static_cast<int>(QPageSize::Letter)));
            orientation->setCurrentIndex(1);
            confirm ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(EditPageSetup(printer, nullptr), confirm);
        EXPECT_EQ(printer.pageLayout().pageSize().id(),
                  confirm ? QPageSize::Letter : QPageSize::A4);
        EXPECT_EQ(printer.pageLayout().orientation(),
                  confirm ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
}

}  // namespace

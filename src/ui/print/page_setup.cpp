/*
 * Lets the user change paper and orientation of a printer, through one of two dialogs chosen by
 * its output format. Both report true when accepted, and by then the printer carries the new
 * settings.
 */
#include "ui/print/page_setup.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>

namespace {

// Starts from the printer's current layout and writes to the printer only after OK, so a cancel
// leaves it unchanged.
bool EditFileOutputPage(QPrinter& printer, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PrintSetupDialog"));
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    auto* paper = new QComboBox;
    paper->setObjectName(QStringLiteral("cmbPaper"));
    const QPageSize::PageSizeId sizes[] = {QPageSize::A4,       QPageSize::Letter, QPageSize::Legal,
                                           QPageSize::A3,       QPageSize::A5,     QPageSize::B5,
                                           QPageSize::Executive};
    const QPageLayout layout = printer.pageLayout();
    for (QPageSize::PageSizeId id : sizes) {
        paper->addItem(QPageSize::name(id), static_cast<int>(id));
        // The first entry of an empty box becomes current by itself, so a printer whose size is
        // not listed starts at A4, and OK then applies that.
        if (layout.pageSize().id() == id) paper->setCurrentIndex(paper->count() - 1);
    }
    auto* orientation = new QComboBox;
    orientation->setObjectName(QStringLiteral("cmbOrientation"));
    orientation->addItem(QStringLiteral("Portrait"), static_cast<int>(QPageLayout::Portrait));
    orientation->addItem(QStringLiteral("Landscape"), static_cast<int>(QPageLayout::Landscape));
    // The index follows the order of the two addItem calls above.
    orientation->setCurrentIndex(layout.orientation() == QPageLayout::Landscape ? 1 : 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The widgets were created without a parent; the form layout gives them to the dialog, which
    // deletes them when it goes out of scope.
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("&Paper:"), paper);
    form->addRow(QStringLiteral("&Orientation:"), orientation);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    printer.setPageSize(
        QPageSize(static_cast<QPageSize::PageSizeId>(paper->currentData().toInt())));
    printer.setPageOrientation(
        static_cast<QPageLayout::Orientation>(orientation->currentData().toInt()));
    return true;
}

}  // namespace

bool EditPageSetup(QPrinter& printer, QWidget* parent) {
    // Qt's own page setup dialog is meant for native printers; other output, such as a PDF file,
    // gets the small dialog above.
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return EditFileOutputPage(printer, parent);
    QPageSetupDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintSetupDialog"));
    return dialog.exec() == QDialog::Accepted;
}

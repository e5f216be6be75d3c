/*
 * Copies print settings one at a time; the printer name goes along only for native output, as
 * naming a printer concerns that format.
 */
#include "ui/print/printer_setup.h"

#include <QPrinter>

void CopyPrinterSetup(const QPrinter& from, QPrinter& to) {
    to.setOutputFormat(from.outputFormat());
    if (from.outputFormat() == QPrinter::NativeFormat) to.setPrinterName(from.printerName());
    to.setOutputFileName(from.outputFileName());
    to.setPageLayout(from.pageLayout());
    to.setCopyCount(from.copyCount());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
}

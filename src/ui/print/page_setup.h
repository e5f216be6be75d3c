#pragma once

class QPrinter;
class QWidget;

// Print Setup: Qt's page setup dialog for a real printer. Qt has none for printing to a PDF
// file (the only choice where no printer is installed), so then a small dialog of ours sets
// paper size and orientation. True when the user confirmed.
bool EditPageSetup(QPrinter& printer, QWidget* parent);

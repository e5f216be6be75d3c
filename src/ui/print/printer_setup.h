#pragma once

class QPrinter;

// Carries what Print Setup chose (printer, paper, orientation, margins, output file) over to
// another printer object, such as the one that prints a script.
void CopyPrinterSetup(const QPrinter& from, QPrinter& to);

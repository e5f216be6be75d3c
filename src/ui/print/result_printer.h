#pragma once

#include <QDate>
#include <QFont>
#include <QString>

class QPrinter;

inline constexpr const char* kResultPrintTitle = "Query Result";

// Prints result text in a fixed-pitch font under the title "Query Result", with the date and
// page numbers; lines wider than the page wrap. False when the printer could not be used.
bool PrintResultText(const QString& text, const QFont& font, QPrinter& printer,
                     const QDate& date = QDate::currentDate());

/*
 * Translates between the dialog's control values and the stored settings, and derives which
 * controls are enabled, without keeping any state.
 */
#include "workspace/query_options_form.h"

namespace optionsform {

int FormatIndex(const QString& delimiter) {
    if (delimiter == QLatin1String("column")) return 0;
    if (delimiter == QLatin1String("comma")) return 1;
    if (delimiter == QLatin1String("tab")) return 2;
    return kOtherDelimiter;
}

QString DelimiterFor(int index, const QString& typed) {
    switch (index) {
        case 0:
            return QStringLiteral("column");
        case 1:
            return QStringLiteral("comma");
        case 2:
            return QStringLiteral("tab");
        default:
            return typed;
    }
}

// Each box of an exclusive pair is enabled by its partner being unchecked: with noExecute checked,
// statIO is disabled while noExecute stays enabled and can be cleared again.
Enabling Rules(const Checks& c) {
    Enabling e;
    e.ignoreArith = !c.abortArith;
    e.abortArith = !c.ignoreArith;
    e.statIO = !c.noExecute;
    e.noExecute = !c.statIO;
    e.delimiter = c.formatIndex == kOtherDelimiter;
    e.rightAlign = c.formatIndex == 0;
    return e;
}

// " 50 " gives 50; "12x", an empty text or a number too big for int gives 0.
int RowCountFrom(const QString& text) {
    bool ok = false;
    int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

}  // namespace optionsform

/*
 * Swaps one exact character for another in a copy.
 */
#include "base/glob.h"

QString ReplaceChar(const QString& text, QChar from, QChar to) {
    QString result = text;
    for (QChar& c : result)
        if (c == from) c = to;
    return result;
}

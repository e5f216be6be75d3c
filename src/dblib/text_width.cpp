/*
 * Counts, pads and cuts text by code points instead of bytes or UTF-16 units. Padding never
 * shortens: text that already fills the width comes back unchanged.
 */
#include "dblib/text_width.h"

namespace textwidth {

int Utf8Length(std::string_view text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;  // continuation bytes belong to the character before
    return count;
}

int CharCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts once; a lone surrogate also counts as one.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

std::string PadUtf8(std::string_view text, int width, bool alignRight) {
    int missing = width - Utf8Length(text);
    if (missing <= 0) return std::string(text);
    std::string out;
    out.reserve(text.size() + static_cast<std::size_t>(missing));
    if (alignRight) out.append(static_cast<std::size_t>(missing), ' ');
    out.append(text);
    if (!alignRight) out.append(static_cast<std::size_t>(missing), ' ');
    return out;
}

QString Pad(const QString& text, int width, bool alignRight) {
    int missing = width - CharCount(text);
    if (missing <= 0) return text;
    QString blanks(missing, QLatin1Char(' '));
    return alignRight ? blanks + text : text + blanks;
}

std::string LeftUtf8(std::string_view text, int width) {
    if (width <= 0) return {};
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Cuts at the lead byte of the first character beyond the width, so no sequence is split.
        // For "añb" and width 2, the count is 2 on reaching "b" at byte 3, and the first 3 bytes
        // are returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == width)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

}  // namespace textwidth

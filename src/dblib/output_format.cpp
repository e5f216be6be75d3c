#include "dblib/output_format.h"

void OutputFormat::SetDelimiter(std::string_view text) {
    if (text.size() > kMaxDelimiter) {
        std::size_t cut = kMaxDelimiter;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    Delimiter = std::string(text);
}

DelimiterKind KindOf(const OutputFormat& format) {
    if (format.Delimiter == "column") return DelimiterKind::Column;
    if (format.Delimiter == "comma") return DelimiterKind::Comma;
    if (format.Delimiter == "tab") return DelimiterKind::Tab;
    return DelimiterKind::Other;
}

/*
 * Colours the script line by line for QScintilla. The style queries answer from the element class
 * table, while styleText scans the changed lines and turns the spans it gets into style runs. The
 * scan state travels from line to line through Scintilla's line state, so a scan can start in the
 * middle of a script.
 */
#include "ui/editor/tsql_lexer.h"

#include <Qsci/qsciscintilla.h>
#include <QColor>

namespace {

// Class() casts without a check, so a style number from outside passes this test first.
bool IsClass(int style) {
    return style >= 0 && style < tsql::kStyleCount;
}

const tsql::ElementClass& Class(int style) {
    return tsql::ClassOf(static_cast<tsql::Style>(style));
}

}  // namespace

TsqlLexer::TsqlLexer(tsql::LineComment comment, QObject* parent)
    : QsciLexerCustom(parent), comment_(comment) {
    base_ = QFont(QStringLiteral("Courier New"), 10);
    base_.setStyleHint(QFont::TypeWriter);
    base_.setFixedPitch(true);
    SetBaseFont(base_);
}

QString TsqlLexer::description(int style) const {
    return IsClass(style) ? QString::fromLatin1(Class(style).name) : QString();
}

QColor TsqlLexer::defaultColor(int style) const {
    // Style numbers outside the element classes keep QScintilla's own default colour.
    if (!IsClass(style)) return QsciLexerCustom::defaultColor(style);
    const auto& c = Class(style);
    return QColor(c.red, c.green, c.blue);
}

QColor TsqlLexer::defaultPaper(int style) const {
    (void)style;
    return QColor(Qt::white);
}

QFont TsqlLexer::defaultFont(int style) const {
    QFont font = base_;
    if (IsClass(style)) {
        font.setBold(Class(style).bold);
        font.setItalic(Class(style).italic);
    }
    return font;
}

void TsqlLexer::SetBaseFont(const QFont& font) {
    base_ = font;
    // defaultFont reads base_, so base_ is set before the loop copies it, with each class's bold
    // and italic, into the styles.
    for (int style = 0; style < tsql::kStyleCount; ++style) setFont(defaultFont(style), style);
}

void TsqlLexer::styleText(int start, int end) {
    QsciScintilla* ed = editor();
    if (!ed || end <= start) return;
    int line = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                  static_cast<unsigned long>(start)));
    // Whole lines are styled, even if start or end falls inside one, since the state is known just
    // at line ends.
    int lastLine = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                      static_cast<unsigned long>(end)));
    auto state = tsql::ScanState::Normal;
    if (line > 0)
        state = static_cast<tsql::ScanState>(ed->SendScintilla(
            QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line - 1)));
    std::vector<tsql::Span> spans;
    for (; line <= lastLine; ++line) {
        int from = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                      static_cast<unsigned long>(line)));
        int to = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                                    static_cast<unsigned long>(line)));
        int next = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                      static_cast<unsigned long>(line + 1)));
        if (next < to) next = to;  // the last line
        QByteArray text = ed->bytes(from, next);
        // bytes() ends with a zero byte.
        if (!text.isEmpty() && text.back() == '\0') text.chop(1);
        spans.clear();
        state =
            tsql::Scan(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                       state, comment_, spans);
        // setStyling moves on from here by each span's length, so the spans must follow one
        // another from the line's start, counted in bytes.
        startStyling(from);
        for (const auto& s : spans) setStyling(s.length, static_cast<int>(s.style));
        ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                          static_cast<long>(state));
    }
}

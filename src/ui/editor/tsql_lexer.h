#pragma once

#include <Qsci/qscilexercustom.h>
#include <QFont>

#include "workspace/tsql_highlight.h"

// Draws Transact-SQL in a QScintilla editor by the element classes of tsql_highlight: each
// class is a style with its colour and bold or italic. The state at each line's end (inside
// a block comment or a string) is kept as the line's state, so editing one line restyles
// from there on.
class TsqlLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit TsqlLexer(tsql::LineComment comment = tsql::LineComment::DoubleDash,
                       QObject* parent = nullptr);

    const char* language() const override { return "Transact-SQL"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

    // The editor's font for every class, each keeping its bold or italic.
    void SetBaseFont(const QFont& font);
    const QFont& BaseFont() const { return base_; }

private:
    tsql::LineComment comment_;
    QFont base_;
};

#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// The lines of a result pane. Blocks of lines are kept as they came (one string per block,
// shared with the hand-over, no copy) with a small index per line, so a million lines cost
// their text and a few bytes each.
class ResultLines {
public:
    struct Pos {
        qsizetype line = 0;
        qsizetype column = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };

    void Clear();
    // Lines joined by "\n", no break at the end; each becomes a line below the others.
    void AppendBlock(const QString& lines);
    qsizetype Count() const { return static_cast<qsizetype>(index_.size()); }
    bool IsEmpty() const { return index_.empty(); }
    QStringView Line(qsizetype line) const;
    // The widest line, in characters, a tab counted as a full tab stop of 8 (so a view can
    // scroll to the end of any line).
    qsizetype MaxLength() const { return maxLength_; }
    // Every line followed by "\n".
    QString Text() const;
    // The text between two positions (lines joined by "\n").
    QString Between(Pos from, Pos to) const;
    // Replaces the text of one line between two columns.
    void ReplaceInLine(qsizetype line, qsizetype from, qsizetype to, const QString& text);
    // The next occurrence at or after `from` (toward the end); whole words: not inside a run of
    // letters, digits and underscores.
    std::optional<Pos> Find(const QString& needle, Pos from, bool matchCase, bool wholeWord) const;

private:
    struct LineRef {
        quint32 chunk;
        quint32 offset;
        quint32 length;
    };
    std::vector<QString> chunks_;
    std::vector<LineRef> index_;
    qsizetype maxLength_ = 0;
};

/*
 * Keeps pane text as whole blocks in chunks_ and describes a line by block number, offset and
 * length in index_. AppendBlock and ReplaceInLine add blocks and point index entries at them; Line
 * turns an entry back into a view, and Text, Between and Find read through it. Such a view points
 * into a stored block, so it must not be used after Clear.
 */
#include "workspace/result_lines.h"

#include <algorithm>

namespace {

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

}  // namespace

void ResultLines::Clear() {
    chunks_.clear();
    index_.clear();
    maxLength_ = 0;
}

void ResultLines::AppendBlock(const QString& lines) {
    const auto chunk = static_cast<quint32>(chunks_.size());
    chunks_.push_back(lines);
    const QString& text = chunks_.back();
    const bool tabs = text.contains(QLatin1Char('\t'));
    qsizetype start = 0;
    for (;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        qsizetype stop = end < 0 ? text.size() : end;
        // "a\nb" gives offsets 0 and 2, each with length 1. An empty block still adds one empty
        // line.
        index_.push_back({chunk, static_cast<quint32>(start), static_cast<quint32>(stop - start)});
        qsizetype width = stop - start;
        // The tab is already counted once in the length, so 7 more make it 8: "a\tb" has length 3
        // and counts as 10.
        if (tabs) width += 7 * QStringView(text).mid(start, stop - start).count(QLatin1Char('\t'));
        maxLength_ = std::max(maxLength_, width);
        if (end < 0) break;
        start = end + 1;
    }
}

QStringView ResultLines::Line(qsizetype line) const {
    if (line < 0 || line >= Count()) return {};
    const LineRef& r = index_[static_cast<std::size_t>(line)];
    return QStringView(chunks_[r.chunk]).mid(r.offset, r.length);
}

QString ResultLines::Text() const {
    qsizetype size = 0;
    for (const LineRef& r : index_) size += r.length + 1;
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < Count(); ++i) {
        text += Line(i);
        text += QLatin1Char('\n');
    }
    return text;
}

QString ResultLines::Between(Pos from, Pos to) const {
    if (to < from) std::swap(from, to);
    QString text;
    for (qsizetype i = from.line; i <= to.line && i < Count(); ++i) {
        QStringView line = Line(i);
        // Columns past the end of a line are cut to its length, so an empty line still contributes
        // its break.
        qsizetype a = i == from.line ? std::min(from.column, line.size()) : 0;
        qsizetype b = i == to.line ? std::min(to.column, line.size()) : line.size();
        if (i > from.line) text += QLatin1Char('\n');
        if (b > a) text += line.mid(a, b - a);
    }
    return text;
}

void ResultLines::ReplaceInLine(qsizetype line, qsizetype from, qsizetype to, const QString& text) {
    if (line < 0 || line >= Count()) return;
    QString changed = Line(line).toString();
    from = std::clamp<qsizetype>(from, 0, changed.size());
    to = std::clamp<qsizetype>(to, from, changed.size());
    changed.replace(from, to - from, text);
    // The changed line gets a block of its own. The old block stays untouched because other index
    // entries may point into it.
    chunks_.push_back(changed);
    index_[static_cast<std::size_t>(line)] = {static_cast<quint32>(chunks_.size() - 1), 0,
                                              static_cast<quint32>(changed.size())};
    maxLength_ = std::max(maxLength_, changed.size());
}

std::optional<ResultLines::Pos> ResultLines::Find(const QString& needle, Pos from, bool matchCase,
                                                  bool wholeWord) const {
    if (needle.isEmpty()) return std::nullopt;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = std::max<qsizetype>(0, from.line); i < Count(); ++i) {
        QStringView line = Line(i);
        qsizetype at = i == from.line ? from.column : 0;
        while ((at = line.indexOf(needle, at, cs)) >= 0) {
            qsizetype end = at + needle.size();
            bool whole = (at == 0 || !IsWordChar(line[at - 1])) &&
                         (end >= line.size() || !IsWordChar(line[end]));
            if (!wholeWord || whole) return Pos{i, at};
            // After a rejected match the search moves on by one character, so overlapping
            // candidates are tried too.
            ++at;
        }
    }
    return std::nullopt;
}

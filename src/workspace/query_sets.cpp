#include "workspace/query_sets.h"

#include "base/message_boxes.h"

int QuerySets::Add(const QString& fileName) {
    labels_.push_back(NewLabel(Count()));
    sets_.push_back({QString(), ResultLines(), fileName});
    return Count() - 1;
}

bool QuerySets::Valid(int index) const {
    if (index >= 0 && index < Count()) return true;
    ShowError(QStringLiteral("Invalid index for Query Set"));
    return false;
}

bool QuerySets::Store(int index, const QString& query, const ResultLines& result,
                      const QString& fileName) {
    if (!Valid(index)) return false;
    TQuerySet& set = sets_[static_cast<std::size_t>(index)];
    set.QueryText = query;
    set.Result = result;
    set.FileName = fileName;
    return true;
}

// The pointer leads into the vector, so a later Add may invalidate it; use it before adding sets.
const TQuerySet* QuerySets::Load(int index) const {
    return Valid(index) ? &sets_[static_cast<std::size_t>(index)] : nullptr;
}

QString QuerySets::Relabel(int index, const QString& text) {
    if (!Valid(index)) return {};
    QString label = RunLabel(index, text);
    labels_[static_cast<std::size_t>(index)] = label;
    return label;
}

QString QuerySets::NewLabel(int count) {
    return QStringLiteral("#%1 New query").arg(count + 1);
}

QString QuerySets::RunLabel(int index, const QString& text) {
    // The text is inserted last, so a "%1" within it stays as typed. Index 0 with "select 1", a
    // line feed and "go" gives "#1 select 1 go...".
    QString label = QStringLiteral("#%1 %2...").arg(index + 1).arg(text.left(20));
    label.replace(QChar('\r'), QChar(' '));
    label.replace(QChar('\n'), QChar(' '));
    return label;
}

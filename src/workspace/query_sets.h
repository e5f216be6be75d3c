#pragma once

#include <QString>
#include <vector>

#include "workspace/result_lines.h"

// One script of a query window with its last result text and file name.
struct TQuerySet {
    QString QueryText;
    ResultLines Result;  // shares the pane's blocks: storing a big result copies no text
    QString FileName;
};

// The query sets of a window and their labels in the window's list, one set per label, in
// the same order. Sets are only added, so an index stays valid for the window's life.
class QuerySets {
public:
    // Appends a set with the file name and its label "#n New query"; returns its index.
    int Add(const QString& fileName);
    // False (with the error box "Invalid index for Query Set") for an index out of range.
    bool Store(int index, const QString& query, const ResultLines& result, const QString& fileName);
    // nullptr (with the same error box) for an index out of range.
    const TQuerySet* Load(int index) const;
    // The label after a run of `text` from the editor; replaces the set's label.
    QString Relabel(int index, const QString& text);

    int Count() const { return static_cast<int>(sets_.size()); }
    const QString& Label(int index) const { return labels_.at(static_cast<std::size_t>(index)); }

    // "#" + (count + 1) + " New query".
    static QString NewLabel(int count);
    // "#" + (index + 1) + " " + the first 20 characters of text + "...", line breaks as blanks.
    static QString RunLabel(int index, const QString& text);

private:
    bool Valid(int index) const;

    std::vector<TQuerySet> sets_;
    std::vector<QString> labels_;
};

/*
 * Draws statistics rows as groups of three horizontal bars, one group per added row. The
 * constructor wires chart, series and axes together once; later changes fill or empty the bar sets
 * and labels_ together, then call UpdateAxes to rebuild categories and value range from them. As
 * the sets and labels_ grow in step, one group number indexes both.
 */
#include "ui/query/stat_chart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QValueAxis>
#include <algorithm>

namespace {

struct SeriesLook {
    const char* name;
    const char* title;
    QColor color;
};

const SeriesLook kSeries[3] = {
    {"Series1", "Scan Count", QColor(255, 0, 0)},
    {"Series2", "Logical Reads", QColor(0, 255, 0)},
    {"Series3", "Physical Reads", QColor(0, 0, 255)},
};

}  // namespace

StatChart::StatChart(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("crtMain"));
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Statistics I/O"));
    chart->setBackgroundBrush(QColor(192, 192, 192));
    chart->setPlotAreaBackgroundBrush(QColor(192, 192, 192));
    chart->setPlotAreaBackgroundVisible(true);
    series_ = new QHorizontalBarSeries(chart);
    for (int i = 0; i < 3; ++i) {
        sets_[i] = new QBarSet(QString::fromLatin1(kSeries[i].title), series_);
        sets_[i]->setObjectName(QString::fromLatin1(kSeries[i].name));
        sets_[i]->setColor(kSeries[i].color);
        series_->append(sets_[i]);
    }
    series_->setLabelsVisible(false);
    chart->addSeries(series_);
    categories_ = new QBarCategoryAxis(chart);
    values_ = new QValueAxis(chart);
    values_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(categories_, Qt::AlignLeft);
    chart->addAxis(values_, Qt::AlignBottom);
    // An axis must already belong to the chart before a series can attach to it, so the addAxis
    // calls come first.
    series_->attachAxis(categories_);
    series_->attachAxis(values_);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    UpdateAxes();
}

int StatChart::Count() const {
    return static_cast<int>(sets_[0]->count());
}

double StatChart::Value(int series, int group) const {
    return sets_[series]->at(group);
}

void StatChart::AddStatisticsBars(const StatisticsRow& row) {
    sets_[0]->append(row.ScanCount);
    sets_[1]->append(row.LogicalReads);
    sets_[2]->append(row.PhysicalReads);
    labels_.append(row.TableName);
    UpdateAxes();
}

void StatChart::ClearStatistics() {
    for (QBarSet* set : sets_) set->remove(0, set->count());
    labels_.clear();
    UpdateAxes();
}

void StatChart::UpdateAxes() {
    // Category labels must differ; a table read twice keeps its name with an invisible tail.
    QStringList unique;
    // Adds one zero-width space for each earlier row of the same name: for A, B, A the third label
    // is A plus one U+200B. labels_ itself keeps the plain names, which Label() returns.
    for (int i = 0; i < labels_.size(); ++i)
        unique.append(labels_[i] + QString(labels_.mid(0, i).count(labels_[i]), QChar(0x200B)));
    categories_->clear();
    if (!unique.isEmpty()) categories_->append(unique);
    double top = 0;
    for (QBarSet* set : sets_)
        for (int i = 0; i < set->count(); ++i) top = std::max(top, set->at(i));
    // Leaves a tenth of headroom, so a top of 200 asks for 0 to 220 before rounding to nice
    // numbers. Without bars, or with only zeros, the range is 0 to 1 rather than empty.
    values_->setRange(0, top > 0 ? top * 1.1 : 1);
    values_->applyNiceNumbers();
}

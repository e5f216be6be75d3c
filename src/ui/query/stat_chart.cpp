#include "ui/query/stat_chart.h"

#include "ui/query/stat_axis.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QPainter>
#include <QValueAxis>
#include <QtMath>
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
    series_->attachAxis(categories_);
    series_->attachAxis(values_);
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    margins_ = chart->margins();
    UpdateAxes();
}

void StatChart::resizeEvent(QResizeEvent* event) {
    ReserveDepth();
    QChartView::resizeEvent(event);
}

void StatChart::ReserveDepth() {
    // A bar is at most a third of its group's band, which is at most the view's height over
    // the number of groups: that bound is enough, and does not depend on the layout it sets.
    const qreal band = static_cast<qreal>(height()) / std::max(1, Count());
    const int depth = qCeil(kDepth * band * series_->barWidth() / 3);
    QMargins margins = margins_;
    margins.setRight(margins.right() + depth);
    if (chart()->margins() != margins) chart()->setMargins(margins);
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
    for (int i = 0; i < labels_.size(); ++i)
        unique.append(labels_[i] + QString(labels_.mid(0, i).count(labels_[i]), QChar(0x200B)));
    categories_->clear();
    if (!unique.isEmpty()) categories_->append(unique);
    double largest = 0;
    for (QBarSet* set : sets_)
        for (int i = 0; i < set->count(); ++i) largest = std::max(largest, set->at(i));
    // Reads are whole numbers: ticks at whole, round steps, never a label twice.
    const WholeNumberAxis axis = WholeNumberTicks(largest);
    values_->setTickType(QValueAxis::TicksDynamic);
    values_->setTickAnchor(0);
    values_->setTickInterval(axis.step);
    values_->setRange(0, axis.top);
    ReserveDepth();
}

QRectF StatChart::BarRect(int series, int group) const {
    // Where the series draws its bar: each group's band holds the three bars side by side,
    // the first at the bottom, across the series' bar width.
    const qreal width = series_->barWidth();
    const qreal low = group - width / 2 + series * width / 3;
    const QPointF a = chart()->mapToPosition(QPointF(0, low), series_);
    const QPointF b =
        chart()->mapToPosition(QPointF(sets_[series]->at(group), low + width / 3), series_);
    return chart()->mapToScene(QRectF(a, b).normalized()).boundingRect();
}

void StatChart::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (Count() == 0) return;
    // The bars as boxes seen from above right, as deep as 60 % of a bar's thickness: first
    // the top and end faces from the bottom bar up, then every front over them.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int group = 0; group < Count(); ++group) {
        for (int series = 0; series < 3; ++series) {
            const QRectF bar = BarRect(series, group);
            if (bar.width() < 1) continue;
            const qreal depth = kDepth * bar.height();
            const QPointF back(depth, -depth);
            const QColor color = sets_[series]->color();
            painter->setPen(QPen(color.darker(200), 0));
            painter->setBrush(color.lighter(140));
            painter->drawPolygon(QPolygonF{bar.topLeft(), bar.topRight(), bar.topRight() + back,
                                           bar.topLeft() + back});
            painter->setBrush(color.darker(150));
            painter->drawPolygon(QPolygonF{bar.topRight(), bar.bottomRight(),
                                           bar.bottomRight() + back, bar.topRight() + back});
        }
    }
    for (int group = 0; group < Count(); ++group) {
        for (int series = 0; series < 3; ++series) {
            const QRectF bar = BarRect(series, group);
            if (bar.width() < 1) continue;
            painter->setPen(QPen(sets_[series]->color().darker(200), 0));
            painter->setBrush(sets_[series]->color());
            painter->drawRect(bar);
        }
    }
    painter->restore();
}

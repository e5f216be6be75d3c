#pragma once

#include <QChartView>
#include <QStringList>

#include "workspace/statistics_io.h"

class QBarCategoryAxis;
class QBarSet;
class QHorizontalBarSeries;
class QValueAxis;

// The "Statistics I/O" chart: one group of three bars (scan count, logical reads, physical
// reads) per parsed message, in arrival order, labelled with the table name, drawn as boxes
// with depth.
class StatChart : public QChartView {
    Q_OBJECT
public:
    explicit StatChart(QWidget* parent = nullptr);

    void AddStatisticsBars(const StatisticsRow& row);
    void ClearStatistics();

    // Points of the first series (groups so far), and what each bar shows.
    int Count() const;
    QString Label(int group) const { return labels_.value(group); }
    double Value(int series, int group) const;
    QBarSet* Set(int series) const { return sets_[series]; }

    // Where bar `group` of `series` is drawn, in the view's scene; the depth of the 3-D look,
    // as a share of a bar's thickness.
    QRectF BarRect(int series, int group) const;
    static constexpr qreal kDepth = 0.6;

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateAxes();
    // Room right of the plot for the depth of a bar that reaches the axis' end.
    void ReserveDepth();

    QHorizontalBarSeries* series_;
    QBarSet* sets_[3];
    QBarCategoryAxis* categories_;
    QValueAxis* values_;
    QStringList labels_;
    QMargins margins_;  // the chart's own, before the room for the depth
};

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QImage>
#include <QTest>
#include <QValueAxis>

#include "ui/query/stat_axis.h"
#include "ui/query/stat_chart.h"

namespace {

// The value axis counts reads: whole-number ticks from 0 to a round top, never a label twice.
TEST(StatChartAxis, WholeNumberTicksFromZeroToARoundTop) {
    struct Case {
        double largest;
        int top, step;
    };
    const Case cases[] = {
        {0, 1, 1},
        {1, 1, 1},
        {3, 3, 1},
        {5, 5, 1},
        {6, 6, 2},
        {7, 8, 2},
        {12, 15, 5},
        {25, 25, 5},
        {26, 30, 10},
        {100, 100, 20},
        {101, 150, 50},
        {999, 1000, 200},
        {123456, 150000, 50000},
        {-3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        const WholeNumberAxis axis = WholeNumberTicks(c.largest);
        EXPECT_EQ(axis.top, c.top);
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.top % axis.step, 0);
        EXPECT_LE(axis.top / axis.step, 5);
    }
}

TEST(StatChartAxis, TheChartUsesThoseTicks) {
    StatChart chart;
    auto* values = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->max(), 1);  // empty: 0 and 1, not "0 0 0 0 0 1"
    EXPECT_EQ(values->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(values->tickInterval(), 1);
    chart.AddStatisticsBars(StatisticsRow{"titles", 1, 7, 0});
    EXPECT_EQ(values->min(), 0);
    EXPECT_EQ(values->max(), 8);
    EXPECT_EQ(values->tickInterval(), 2);
    EXPECT_EQ(values->tickAnchor(), 0);
    chart.ClearStatistics();
    EXPECT_EQ(values->max(), 1);
}

// The bars are boxes: beyond each bar's end, up and to the right, its end face in a darker
// shade of the bar's colour.
TEST(StatChartDepth, BarsShowAnEndFaceInADarkerShade) {
    StatChart chart;
    chart.resize(600, 400);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.AddStatisticsBars(StatisticsRow{"titles", 2, 8, 4});
    QApplication::processEvents();
    const QImage image = chart.grab().toImage();
    for (int series = 0; series < 3; ++series) {
        SCOPED_TRACE(series);
        const QRectF bar = chart.mapFromScene(chart.BarRect(series, 0)).boundingRect();
        ASSERT_GT(bar.width(), 10);
        const QColor front = chart.Set(series)->color();
        // Just right of the bar's end, a little above its middle.
        const QPoint face(qRound(bar.right() + bar.height() * StatChart::kDepth / 3),
                          qRound(bar.center().y() - bar.height() * StatChart::kDepth / 6));
        const QColor seen = image.pixelColor(face * image.devicePixelRatio());
        EXPECT_EQ(seen, front.darker(150)) << seen.name().toStdString();
        const QColor inside = image.pixelColor(bar.center().toPoint() * image.devicePixelRatio());
        EXPECT_EQ(inside, front) << inside.name().toStdString();
    }
}

// A bar that reaches the end of the axis keeps its end face inside the view, at every size
// (it was drawn past the plot, and cut at the view's edge when the bars were thick).
TEST(StatChartDepth, TheDepthOfTheLongestBarStaysInTheView) {
    StatChart chart;
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.AddStatisticsBars(StatisticsRow{"titles", 1, 6, 0});
    for (QSize size : {QSize(600, 400), QSize(300, 600), QSize(900, 250)}) {
        SCOPED_TRACE(size.width());
        chart.resize(size);
        QApplication::processEvents();
        const QRectF bar = chart.mapFromScene(chart.BarRect(1, 0)).boundingRect();
        ASSERT_GT(bar.width(), 10);
        EXPECT_LE(bar.right() + StatChart::kDepth * bar.height(), chart.viewport()->width());
        EXPECT_GE(bar.top() - StatChart::kDepth * bar.height(), 0);
    }
}

}  // namespace

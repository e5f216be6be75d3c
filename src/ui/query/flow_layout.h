#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right and starts a new row where the next one would not fit,
// so a narrow window keeps every control in view instead of growing to the row's width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent, int spacing = 2);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (when apply) and returns the height they take.
    int Arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out in rows, left to right, starting a new row when the width runs out
// (team chips on the statistics cards).
class FlowLayout final : public QLayout {
public:
    FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

private:
    int _arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> _items;
    int _hSpacing;
    int _vSpacing;
};

#pragma once

#include <QHeaderView>

namespace zantoro::widgets {

class DBGrid;

// The title row: default section painting, then the grid's title-drawing
// event; a title height the grid can set.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(DBGrid& grid);
    void SetTitleHeight(int height);
    int TitleHeight() const { return height_; }
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    DBGrid& grid_;
    int height_ = 0; // 0: the style's height
};

} // namespace zantoro::widgets

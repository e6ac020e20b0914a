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

    // The header's own drawing of one title (section face, caption, the
    // header's style and state) into painter at rect, in the painter's
    // coordinates. An index outside the columns draws an empty section.
    void DrawDefaultSection(QPainter& painter, const QRect& rect, int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    DBGrid& grid_;
    int height_ = 0; // 0: the style's height
};

} // namespace zantoro::widgets

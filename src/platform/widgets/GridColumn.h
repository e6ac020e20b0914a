#pragma once

#include <QString>
#include <Qt>

#include <string>

namespace zantoro::db {
class Field;
}

namespace zantoro::widgets {

class DBGrid;
class GridColumn;

enum class ColumnButtonStyle { Auto, Ellipsis };

// The title part of a column.
class GridColumnTitle {
public:
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);

private:
    friend class GridColumn;
    friend class DBGrid;
    explicit GridColumnTitle(GridColumn& column) : column_(column) {}
    GridColumn& column_;
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// One grid column, bound to a field by name. Changing any property marks the
// grid's columns as customised, so a later reopen of the dataset keeps them
// instead of rebuilding default columns from the fields.
class GridColumn {
public:
    GridColumn(DBGrid& grid, std::string fieldName);
    GridColumn(const GridColumn&) = delete;
    GridColumn& operator=(const GridColumn&) = delete;

    DBGrid& Grid() const { return grid_; }
    const std::string& FieldName() const { return fieldName_; }
    // The bound field of the grid's dataset, or null.
    db::Field* Field() const;

    GridColumnTitle& Title() { return title_; }
    const GridColumnTitle& Title() const { return title_; }

    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    int Width() const { return width_; }
    void SetWidth(int width);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Position among the grid's columns, from 0.
    int Index() const;
    void SetIndex(int index);
    ColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(ColumnButtonStyle style);

private:
    friend class DBGrid;
    friend class GridColumnTitle;
    void Changed(bool layout);

    DBGrid& grid_;
    std::string fieldName_;
    GridColumnTitle title_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int width_ = 64;
    bool visible_ = true;
    ColumnButtonStyle buttonStyle_ = ColumnButtonStyle::Auto;
};

} // namespace zantoro::widgets

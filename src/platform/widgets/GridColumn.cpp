#include "platform/widgets/GridColumn.h"

#include "platform/db/Dataset.h"
#include "platform/widgets/DBGrid.h"

namespace zantoro::widgets {

void GridColumnTitle::SetCaption(const QString& caption)
{
    caption_ = caption;
    column_.Changed(false);
}

void GridColumnTitle::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    column_.Changed(false);
}

GridColumn::GridColumn(DBGrid& grid, std::string fieldName)
    : grid_(grid), fieldName_(std::move(fieldName)), title_(*this)
{
    // Written directly, not through SetCaption, so the grid hears nothing during construction. A
    // later SetFieldName leaves this caption alone.
    title_.caption_ = QString::fromStdString(fieldName_);
}

db::Field* GridColumn::Field() const
{
    db::Dataset* ds = grid_.DataSet();
    // Looked up on each call, so a new name or dataset needs no refresh.
    return ds ? ds->FindField(fieldName_) : nullptr;
}

void GridColumn::SetAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    Changed(false);
}

void GridColumn::SetWidth(int width)
{
    width_ = std::max(0, width);
    grid_.ColumnWidthChanged(*this);
}

void GridColumn::SetVisible(bool visible)
{
    visible_ = visible;
    Changed(true);
}

int GridColumn::Index() const
{
    return grid_.IndexOfColumn(this);
}

void GridColumn::SetIndex(int index)
{
    grid_.MoveColumn(*this, index);
}

void GridColumn::SetButtonStyle(ColumnButtonStyle style)
{
    buttonStyle_ = style;
    Changed(false);
}

void GridColumn::Changed(bool layout)
{
    grid_.ColumnChanged(*this, layout);
}

} // namespace zantoro::widgets

#pragma once

#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include "gridctl/SearchEditors.h"

#include <memory>
#include <string>
#include <vector>

namespace zantoro {

namespace db {
class Field;
}
namespace widgets {
class GridColumn;
}

class TdxCustomDBGridController;
class TdxColumnPropertyList;

// Per-column totals of the footer. Reset at every record pass; nothing in
// this program marks a column for aggregation, so they stay empty.
struct TdxAggInfo {
    double Sum = 0;
    double Min = 0;
    double Max = 0;
    int Count = 0;
};

struct TdxColumnAggregation {
    bool Enabled = false;
    TdxAggInfo Info;
};

// The controller's state of one grid column bound to a field. The column and
// its field are looked up by field name each time they are needed, because
// the grid rebuilds its default columns and a query rebuilds its fields when
// the dataset is reopened.
class TdxColumnProperty {
public:
    TdxColumnProperty(TdxColumnPropertyList& list, const std::string& fieldName, const QRect& rect);
    ~TdxColumnProperty();
    TdxColumnProperty(const TdxColumnProperty&) = delete;
    TdxColumnProperty& operator=(const TdxColumnProperty&) = delete;

    TdxColumnPropertyList& Owner() const { return list_; }
    const std::string& FieldName() const { return fieldName_; }
    // The grid column with this field name, or null.
    widgets::GridColumn* Column() const;
    // The field of the grid's dataset, or null.
    db::Field* Field() const;

    QListWidget* ValueList() const { return valueList_; }
    TdxColumnSearchEditor* FilterBox() const { return filterBox_; }
    QString FilterText() const;

    QRect TitleRect;
    int SortIndex = -1;
    int SortOrder = 1; // 0 descending, 1 none, 2 ascending
    QStringList CheckedValues;
    // The checked values joined for display ("[v1],[v2]"); records are tested
    // against CheckedSet, because a value may itself hold "]" or ",".
    QString ValueFilter;
    QSet<QString> CheckedSet;

    Qt::Alignment FooterAlignment = Qt::AlignLeft;
    QString FooterText;
    TdxAggInfo AggInfo;
    TdxColumnAggregation Aggregation;
    QStringList TotalValues; // sorted, no duplicates

    void ResetTotals();
    void BuildValueFilter();

private:
    TdxColumnPropertyList& list_;
    std::string fieldName_;
    QPointer<QListWidget> valueList_;
    QPointer<TdxColumnSearchEditor> filterBox_;
};

// The column properties of one controller, kept sorted by field name
// (ASCII letters compared without regard to case, no duplicates), so list
// order is alphabetical, not column order. Owns its properties.
class TdxColumnPropertyList {
public:
    explicit TdxColumnPropertyList(TdxCustomDBGridController& controller);
    ~TdxColumnPropertyList();
    TdxColumnPropertyList(const TdxColumnPropertyList&) = delete;
    TdxColumnPropertyList& operator=(const TdxColumnPropertyList&) = delete;

    TdxCustomDBGridController& Controller() const { return controller_; }

    int Count() const { return static_cast<int>(items_.size()); }
    TdxColumnProperty& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
    TdxColumnProperty* Find(const std::string& fieldName) const;
    // Adds the property under its field name; a name already present keeps
    // the existing entry and the new one is discarded (returns the kept one).
    TdxColumnProperty& Add(std::unique_ptr<TdxColumnProperty> property);
    TdxColumnProperty* FindBySortIndex(int index) const;

    bool AnyFilterText = false;
    bool AnyValueFilter = false;
    bool SearchActive = false;

    int SortKeyCount = 0;
    std::string IndexFieldNames;
    std::string AscFieldNames;
    std::string DescFieldNames;
    std::string IndexName;
    std::string SQLOrderBy;

    void SetSortColumn(TdxColumnProperty& property, bool single);
    void BuildSortStrings();
    void BuildValueFilters();
    void UpdateFilterState();

private:
    int LowerBound(const std::string& fieldName) const;

    TdxCustomDBGridController& controller_;
    std::vector<std::unique_ptr<TdxColumnProperty>> items_;
};

} // namespace zantoro

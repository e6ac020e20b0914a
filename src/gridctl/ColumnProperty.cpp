/*
 * Keeps the filter and sort state of the grid's columns and derives the sort strings and filter
 * flags from it. A property owns its value list and filter box, and typing in the box is passed on
 * to the controller. The list is a vector in name order that Find and Add search by halving, so
 * that order must hold at all times. SetSortColumn assigns the ranks and BuildSortStrings turns
 * ranks and directions into text; a SortOrder changed later shows in the strings after the next
 * build.
 */
#include "gridctl/ColumnProperty.h"

#include "gridctl/DBGridController.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/Contrast.h"

#include <algorithm>
#include <cctype>

namespace zantoro {
namespace {

// Gives -1, 0 or 1; when one name is the start of the other, the shorter sorts first.
int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters for bytes above 127: tolower is undefined for negative values other
        // than EOF.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

TdxColumnProperty::TdxColumnProperty(TdxColumnPropertyList& list, const std::string& fieldName, const QRect& rect)
    : TitleRect(rect), list_(list), fieldName_(fieldName)
{
    TdxCustomDBGridController& c = list.Controller();
    valueList_ = new TdxValueList(); // owned by this property (deleted in the destructor)
    valueList_->setFrameShape(QFrame::NoFrame);
    filterBox_ = new TdxColumnSearchEditor(c.ContainerPanel()); // deleted in the destructor
    if (TDBGrid* grid = c.DBGrid()) {
        // The box sits on the filter row, which has the grid's colour.
        QPalette pal = filterBox_->palette();
        const QColor base = grid->palette().color(QPalette::Base);
        pal.setColor(QPalette::Base, base);
        pal.setColor(QPalette::Text,
                     widgets::ReadableOn(c.ColumnSearchTextColor, base, grid->palette().color(QPalette::Text)));
        filterBox_->setPalette(pal);
    }
    filterBox_->setVisible(false);
    // ClickFocus keeps the box out of the Tab order.
    filterBox_->setFocusPolicy(Qt::ClickFocus);
    filterBox_->setFrame(false);
    // Typing in the box restarts the controller's search timer.
    QObject::connect(filterBox_, &QLineEdit::textChanged, &c, [&c] { c.SearchEditChange(); });
}

TdxColumnProperty::~TdxColumnProperty()
{
    // A QPointer turns null once its widget is destroyed, so a box that went with its parent is
    // not deleted twice.
    delete valueList_.data();
    delete filterBox_.data();
}

widgets::GridColumn* TdxColumnProperty::Column() const
{
    TDBGrid* grid = list_.Controller().DBGrid();
    return grid ? grid->ColumnByFieldName(fieldName_) : nullptr;
}

db::Field* TdxColumnProperty::Field() const
{
    TDBGrid* grid = list_.Controller().DBGrid();
    db::Dataset* ds = grid ? grid->DataSet() : nullptr;
    return ds ? ds->FindField(fieldName_) : nullptr;
}

QString TdxColumnProperty::FilterText() const
{
    return filterBox_ ? filterBox_->text() : QString();
}

// Footer alignment follows the column, or is left when the column is not found. FooterText and
// Aggregation.Enabled survive the reset.
void TdxColumnProperty::ResetTotals()
{
    FooterAlignment = Qt::AlignLeft;
    if (widgets::GridColumn* col = Column())
        FooterAlignment = col->Alignment();
    AggInfo = TdxAggInfo{};
    Aggregation.Info = TdxAggInfo{};
    TotalValues.clear();
}

void TdxColumnProperty::BuildValueFilter()
{
    QStringList items;
    items.reserve(CheckedValues.size());
    // A checked empty value still gives "[]", so ValueFilter is empty just when nothing is
    // checked; UpdateFilterState relies on that.
    for (const QString& v : CheckedValues)
        items << QLatin1Char('[') + v + QLatin1Char(']');
    ValueFilter = items.join(QLatin1Char(','));
    // The set is a copy, so a change to CheckedValues counts for record tests after the next
    // build.
    CheckedSet = QSet<QString>(CheckedValues.begin(), CheckedValues.end());
}

TdxColumnPropertyList::TdxColumnPropertyList(TdxCustomDBGridController& controller) : controller_(controller) {}

TdxColumnPropertyList::~TdxColumnPropertyList()
{
    while (!items_.empty())
        items_.pop_back();
}

// Index of the first property whose name does not sort before fieldName, or Count() if there is
// none: the place to look for a name and also the place to insert it.
int TdxColumnPropertyList::LowerBound(const std::string& fieldName) const
{
    auto it = std::lower_bound(items_.begin(), items_.end(), fieldName,
                               [](const std::unique_ptr<TdxColumnProperty>& p, const std::string& name) {
                                   return CompareNoCase(p->FieldName(), name) < 0;
                               });
    return static_cast<int>(it - items_.begin());
}

TdxColumnProperty* TdxColumnPropertyList::Find(const std::string& fieldName) const
{
    const int i = LowerBound(fieldName);
    if (i < Count() && CompareNoCase(items_[static_cast<size_t>(i)]->FieldName(), fieldName) == 0)
        return items_[static_cast<size_t>(i)].get();
    return nullptr;
}

TdxColumnProperty& TdxColumnPropertyList::Add(std::unique_ptr<TdxColumnProperty> property)
{
    if (TdxColumnProperty* existing = Find(property->FieldName()))
        return *existing;
    const int i = LowerBound(property->FieldName());
    auto it = items_.insert(items_.begin() + i, std::move(property));
    // The reference stays valid through later insertions, because the vector moves the owning
    // pointers and not the properties.
    return **it;
}

TdxColumnProperty* TdxColumnPropertyList::FindBySortIndex(int index) const
{
    for (const auto& p : items_) {
        if (p->SortIndex == index)
            return p.get();
    }
    return nullptr;
}

// With single false and keys present, the property is appended as the last key or keeps the rank
// it has: after ranks 0 and 1 it gets 2. Otherwise it becomes the sole key and the others lose
// rank and direction. Its own SortOrder is not touched here.
void TdxColumnPropertyList::SetSortColumn(TdxColumnProperty& property, bool single)
{
    if (!single && SortKeyCount > 0) {
        if (property.SortIndex < 0) {
            property.SortIndex = SortKeyCount;
            ++SortKeyCount;
        }
        BuildSortStrings();
        return;
    }
    SortKeyCount = 1;
    for (const auto& p : items_) {
        if (p.get() != &property) {
            p->SortIndex = -1;
            p->SortOrder = 1;
        }
    }
    property.SortIndex = 0;
    BuildSortStrings();
}

void TdxColumnPropertyList::BuildSortStrings()
{
    IndexFieldNames.clear();
    AscFieldNames.clear();
    DescFieldNames.clear();
    IndexName.clear();
    SQLOrderBy.clear();
    SortKeyCount =
        static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const auto& p) { return p->SortIndex >= 0; }));
    auto append = [](std::string& s, const char* sep, const std::string& item) {
        if (!s.empty())
            s += sep;
        s += item;
    };
    // Ranks must run from 0 without gaps, or the loop misses the highest. Name ascending at 0 and
    // Age descending at 1 give "Name; Age", "Name ASC, Age DESC" and the index name
    // "Name_ASC_Age_DESC".
    for (int k = 0; k < SortKeyCount; ++k) {
        for (const auto& p : items_) {
            // A ranked property without a direction is counted in SortKeyCount but adds nothing to
            // the strings.
            if (p->SortIndex != k || p->SortOrder == 1)
                continue;
            const std::string& f = p->FieldName();
            const bool asc = p->SortOrder == 2;
            append(IndexFieldNames, "; ", f);
            append(SQLOrderBy, ", ", f + (asc ? " ASC" : " DESC"));
            IndexName += "_" + f + (asc ? "_ASC" : "_DESC");
            append(asc ? AscFieldNames : DescFieldNames, "; ", f);
        }
    }
    // The index name has no separator before its first item.
    if (!IndexName.empty())
        IndexName.erase(0, 1);
}

void TdxColumnPropertyList::BuildValueFilters()
{
    for (const auto& p : items_)
        p->BuildValueFilter();
}

void TdxColumnPropertyList::UpdateFilterState()
{
    // Comes first because AnyValueFilter is read from the joined texts built here.
    BuildValueFilters();
    SearchActive = controller_.SearchBox() && !controller_.SearchBox()->text().isEmpty();
    AnyFilterText = std::any_of(items_.begin(), items_.end(), [](const auto& p) { return !p->FilterText().isEmpty(); });
    AnyValueFilter = std::any_of(items_.begin(), items_.end(), [](const auto& p) { return !p->ValueFilter.isEmpty(); });
}

} // namespace zantoro

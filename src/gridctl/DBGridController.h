#pragma once

#include "gridctl/ControllerOptions.h"
#include "gridctl/SearchEditors.h"
#include "platform/db/DataSource.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBNavigator.h"
#include "platform/widgets/GridHeader.h"

#include <QColor>
#include <QKeySequence>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizePolicy>
#include <QString>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;

namespace zantoro {

class TDBGrid;
class TdxColumnProperty;
class TdxColumnPropertyList;
class TdxFormLookup;

// Size of the controller's glyphs in layout (set from the "search" image at
// every controller construction) and the spacing between its small controls.
int GlyphSize();
inline constexpr int ControlSpacing = 3;

// The ten images a controller shows.
enum class TdxGlyph {
    CancelFilter,
    SortUp,
    SortDown,
    Find,
    ColumnFilter,
    ColumnHaveFilter,
    ColumnChooser,
    SelectAll,
    SortingAsc,
    SortingDesc,
};
inline constexpr int kGlyphCount = 10;

// What a lookup column shows: the grid dataset's KeyFields value is looked
// up in LookupDataSet's LookupKeyFields, and LookupResultField's value is
// what the column's field holds. The dataset layer has no lookup fields, so
// the program declares them on the controller.
struct TdxLookupDef {
    db::Dataset* LookupDataSet = nullptr;
    std::string KeyFields;
    std::string LookupKeyFields;
    std::string LookupResultField;
};

// A non-visual companion of one data grid: filter row, value-list filters,
// search box, title-click sorting through the dataset, column chooser, popup
// editors, footer, record navigators and an empty-grid hint.
//
// Attaching builds the controls around the grid (the grid moves into the
// controller's container panel) and chains the grid's event slots: every
// hook runs the grid's own handler first, with the same arguments, then does
// its work, and only while Active. Detaching gives the grid back its
// handlers, parent and size constraints and frees everything built.
class TdxCustomDBGridController : public QObject {
    Q_OBJECT
public:
    using TdxPrepareLookupDataset =
        std::function<void(TdxCustomDBGridController&, db::Dataset*& dataset, db::Field& lookupField)>;
    using TdxBeforeSortColumn =
        std::function<void(TdxCustomDBGridController&, widgets::GridColumn* column, bool& allowSorting)>;
    using TdxSortColumn =
        std::function<void(TdxCustomDBGridController&, widgets::GridColumn* column, const std::string& indexFieldNames,
                           const std::string& ascFieldNames, const std::string& descFieldNames,
                           const std::string& indexName, const std::string& sqlOrderBy)>;
    using TdxNotifyEvent = std::function<void(TdxCustomDBGridController&)>;
    using TdxLocalize = std::function<void(TdxCustomDBGridController&, QObject* component, const QString& idRessource,
                                           QString& translation)>;
    using TdxAggregation = TdxNotifyEvent;

    explicit TdxCustomDBGridController(QObject* owner = nullptr);
    ~TdxCustomDBGridController() override;

    // Attaching
    TDBGrid* DBGrid() const { return grid_; }
    void SetDBGrid(TDBGrid* grid);
    bool Active() const { return active_; }

    // Published values
    int TopPanelHeight() const { return topPanelHeight_; }
    void SetTopPanelHeight(int v);
    int BottomPanelHeight() const { return bottomPanelHeight_; }
    void SetBottomPanelHeight(int v);
    int ColumnSelectAllLimit() const { return columnSelectAllLimit_; }
    void SetColumnSelectAllLimit(int v);
    int ColumnTitleRowHeight() const { return columnTitleRowHeight_; }
    void SetColumnTitleRowHeight(int v);
    QColor SortIndexColor;
    QColor SearchColor;
    QColor SearchTextColor;
    QColor ColumnSearchColor;
    QColor ColumnSearchTextColor;
    QColor GroupLineColor;
    int GroupLineWidth() const { return groupLineWidth_; }
    void SetGroupLineWidth(int v);
    QKeySequence SearchBoxShortCut;
    QKeySequence ColumnChooserShortCut;
    QKeySequence ColumnFilterShortCut;
    TdxControllerOptions ControllerOptions() const { return options_; }
    void SetControllerOptions(TdxControllerOptions value);
    int SearchTypingDelay() const { return searchTypingDelay_; }
    void SetSearchTypingDelay(int ms);
    int SearchBoxWidth() const { return searchBoxWidth_; }
    void SetSearchBoxWidth(int v);
    const QPixmap& Glyph(TdxGlyph which) const { return glyphs_[static_cast<size_t>(which)]; }
    void SetGlyph(TdxGlyph which, const QPixmap& image);
    bool UseDatasetSorting = true;
    QString Version() const { return QStringLiteral("v 1.0.3  2024-06-10"); }

    TdxPrepareLookupDataset OnPrepareLookupDataset;
    TdxBeforeSortColumn OnBeforeSortColumn;
    TdxSortColumn OnSortColumn;
    TdxSortColumn OnAfterSortColumn;
    TdxNotifyEvent OnAfterFilterGrid;
    TdxLocalize OnLocalize;
    TdxAggregation OnAggregation;
    TdxAggregation OnAfterAggregation;

    // Lookup columns, by the column's field name.
    void SetLookupField(const std::string& fieldName, TdxLookupDef def);
    const TdxLookupDef* LookupField(const std::string& fieldName) const;

    QString Localize(QObject* component, const QString& defaultText);

    // Built controls (null while nothing is built)
    QWidget* ContainerPanel() const { return container_; }
    QWidget* TopPanel() const { return topPanel_; }
    QWidget* FooterPanel() const { return footerPanel_; }
    QWidget* BottomPanel() const { return bottomPanel_; }
    QToolButton* ColumnChooserButton() const { return chooserButton_; }
    QLabel* InfoLabel() const { return infoLabel_; }
    TdxSearchEditor* SearchBox() const { return searchBox_; }
    widgets::DBNavigator* EditNavigator() const { return editNavigator_; }
    widgets::DBNavigator* MoveNavigator() const { return moveNavigator_; }
    QLabel* StatusLabel1() const { return status1_; }
    QLabel* StatusLabel2() const { return status2_; }
    QTimer* SearchTimer() const { return searchTimer_.get(); }
    QTimer* HintTimer() const { return hintTimer_.get(); }
    QTimer* RefreshTimer() const { return refreshTimer_.get(); }
    TdxColumnPropertyList* ColumnProperties() const { return properties_.get(); }

    // Column state and sorting
    TdxColumnProperty* UpdateColumnProperty(widgets::GridColumn& column, const QRect& rect);
    TdxColumnProperty* FindProperty(const std::string& fieldName) const;
    TdxColumnProperty* FindPropertyBySortIndex(int index) const;
    int GetTitleZone(int x, int y);
    void SortColumn(widgets::GridColumn* column, bool force, int mode);
    void ApplySortToDataset(widgets::GridColumn* column);
    int TitleZone() const { return titleZone_; }
    Qt::KeyboardModifiers MouseShift() const { return mouseShift_; }
    QRect PopupAnchorRect() const { return popupAnchorRect_; }
    QRect FocusRect() const { return focusRect_; }
    const QString& PendingEditText() const { return pendingEditText_; }

    // Filtering
    bool FilterRecord();
    void ApplyFilter();
    void ShowColumnValueFilter(widgets::GridColumn* column);
    void UpdateFilterEditors(int x, int y);
    void HideColumnFilterEditors(bool force);
    bool FilterPassed() const { return filterPassed_; }

    // Popups
    std::unique_ptr<TdxFormLookup> CreatePopupForm(widgets::GridColumn* column, int mode);
    void ShowColumnChooser();

    // Drawing and the record pass
    int GetTitleRowHeight() const;
    QString GetCellText(const db::Field& field) const;
    bool DrawNoDataHint();
    void PaintNoDataHint(QPainter& viewportPainter);
    void ShowTitleHint(int x, int y);
    void RefreshData();
    void GotoRecNo(int recNo);
    int VisibleRecordCount() const { return visibleRecordCount_; }
    const std::vector<std::string>& GroupValues() const { return groupValues_; }
    void DrawFooterCell(TdxColumnProperty& property);

    // Grid hooks (installed by attaching; each runs the grid's own handler
    // first).
    void GridEditButtonClick(widgets::DBGrid& grid);
    void GridGetCellHint(widgets::DBGrid& grid, widgets::GridColumn* column, QString& text);
    void GridDrawColumnTitle(widgets::DBGrid& grid, QPainter& painter, const QRect& rect, int dataCol,
                             widgets::GridColumn* column, widgets::GridDrawState state);
    void GridDrawColumnCell(widgets::DBGrid& grid, QPainter& painter, const QRect& rect, int dataCol,
                            widgets::GridColumn* column, widgets::GridDrawState state);
    void GridMouseMove(widgets::DBGrid& grid, Qt::KeyboardModifiers shift, int x, int y);
    void GridMouseDown(widgets::DBGrid& grid, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void GridKeyDown(widgets::DBGrid& grid, int& key, Qt::KeyboardModifiers shift);
    void GridTitleClick(widgets::DBGrid& grid, widgets::GridColumn& column);

    // Other handlers
    void SearchEditChange();
    void SearchTimerTimer();
    void HintTimerTimer();
    void RefreshTimerTimer();
    void ClearStatusText();
    void SortAscendingClick(TdxFormLookup& popup);
    void SortDescendingClick(TdxFormLookup& popup);
    void ClearSelectionClick(TdxFormLookup& popup);
    void SelectAllClick(TdxFormLookup& popup);

    // Called by TDBGrid when it is destroyed while attached.
    void GridDestroyed(TDBGrid& grid);

private:
    struct SavedHandlers {
        widgets::DBGrid::NotifyEvent OnEditButtonClick;
        widgets::DBGrid::CellHintEvent OnGetCellHint;
        widgets::DBGrid::DrawEvent OnDrawColumnTitle;
        widgets::DBGrid::DrawEvent OnDrawColumnCell;
        widgets::DBGrid::MouseMoveEvent OnMouseMove;
        widgets::DBGrid::MouseEvent OnMouseDown;
        widgets::DBGrid::KeyEvent OnKeyDown;
        widgets::DBGrid::ColumnEvent OnTitleClick;
    };
    struct SavedPlacement {
        QPointer<QWidget> parent;
        QRect geometry;
        QSize minimumSize;
        QSize maximumSize;
        QSizePolicy sizePolicy;
        bool visible = true;
    };

    bool UpdateActive();
    db::Dataset* DataSet() const;
    void BuildUI();
    void BuildTopPanel();
    void BuildBottomPanels();
    // Binds a navigator bar to the grid's data source with its buttons,
    // pictures, hints and a width of the given tenths of its default.
    void SetUpNavigator(widgets::DBNavigator& navigator, widgets::NavigateButtons visible, int tenthsOfDefaultWidth);
    void PlaceInContainer();
    void RestorePlacement();
    void BuildColumnProperties();
    void HookGrid();
    void UnhookGrid();
    void DetachGrid();
    void FreeControls();
    void ApplyColumnEditors(int kind);
    void ApplyTitleRowHeight();
    QStringList NavigatorHints();
    void EditNavigatorClick(widgets::NavigateBtn button);
    void DataSourceDataChange(db::Field* field);
    void DataSourceUpdateData();
    void GridEditingKeys(widgets::DBGrid& grid, int& key, Qt::KeyboardModifiers shift);
    bool ShortcutMatches(const QKeySequence& shortcut, int key, Qt::KeyboardModifiers shift) const;
    // Esc in the search box: hides the top panel again when the search
    // shortcut showed it; false when there is no such bar to close.
    bool CloseSearchBar();
    void ReloadValueList(TdxColumnProperty& property, TdxFormLookup& popup);
    // The steps of CreatePopupForm: where and how large, the panels with OK
    // and Cancel, the lent value list, then the mode's own controls.
    void PlacePopup(TdxFormLookup& popup, int mode);
    void BuildPopupFrame(TdxFormLookup& popup);
    void LendValueList(TdxFormLookup& popup, int mode);
    TdxSearchEditor* MakePopupSearchBox(QWidget* parent);
    void BuildColumnChooser(TdxFormLookup& popup);
    void BuildValueFilter(TdxFormLookup& popup);
    QToolButton* AddValueFilterButton(TdxFormLookup& popup, const char* caption, TdxGlyph glyph,
                                      void (TdxCustomDBGridController::*handler)(TdxFormLookup&));
    void BuildCellEditor(TdxFormLookup& popup, widgets::GridColumn* column);
    void BuildCalendarEditor(TdxFormLookup& popup, db::Field& field);
    void BuildMemoEditor(TdxFormLookup& popup, db::Field& field);
    void BuildLookupEditor(TdxFormLookup& popup, db::Field& field);
    void HighlightMatch(QPainter& painter, const QRect& rect, widgets::GridColumn& column, const QString& text,
                        bool search);
    void DrawGroupLine(QPainter& painter, const QRect& rect);
    void SuspendScrollEvents();
    void ResumeScrollEvents();
    void AggregateRecord();
    void BeginAggregation();
    void EndAggregation();
    void PaintFooter(QPainter& painter);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::array<QPixmap, kGlyphCount> glyphs_;
    int topPanelHeight_ = 30;
    int bottomPanelHeight_ = 30;
    int columnSelectAllLimit_ = 200;
    int columnTitleRowHeight_ = 30;
    int groupLineWidth_ = 1;
    int searchTypingDelay_ = 1100;
    int searchBoxWidth_ = 150;
    TdxControllerOptions options_ = kInitialControllerOptions;
    std::unordered_map<std::string, TdxLookupDef> lookups_;

    QPointer<TDBGrid> grid_;
    bool active_ = false;
    bool searchBarByShortcut_ = false; // the shortcut showed the hidden top panel
    SavedPlacement placement_;
    SavedHandlers shadow_;
    bool hooked_ = false;
    std::unique_ptr<TdxColumnPropertyList> properties_;
    std::vector<std::string> groupValues_;
    std::unordered_map<std::string, int> groupIndex_;
    int visibleRecordCount_ = 0;
    bool filterPassed_ = false;
    std::unique_ptr<QTimer> searchTimer_;
    std::unique_ptr<QTimer> hintTimer_;
    std::unique_ptr<QTimer> refreshTimer_;
    std::unique_ptr<db::DataSource> privateSource_;
    db::Dataset::NotifyEvent savedBeforeScroll_;
    db::Dataset::NotifyEvent savedAfterScroll_;
    int scrollSuspend_ = 0;

    // Built widgets live in the window's widget tree (Qt parents); the
    // controller deletes them when it detaches, and a window that goes first
    // takes them with it, hence the guarded pointers.
    QPointer<QWidget> container_;
    QPointer<QWidget> topPanel_;
    QPointer<QWidget> footerPanel_;
    QPointer<QWidget> bottomPanel_;
    QPointer<QToolButton> chooserButton_;
    QPointer<QLabel> infoLabel_;
    QPointer<TdxSearchEditor> searchBox_;
    // The filter box shown for the column under the mouse: a title repaint
    // keeps it, so the user can move onto it, click and type.
    QPointer<TdxColumnSearchEditor> hotFilterBox_;
    QPointer<widgets::DBNavigator> editNavigator_;
    QPointer<widgets::DBNavigator> moveNavigator_;
    QPointer<QLabel> status1_;
    QPointer<QLabel> status2_;

    int titleZone_ = 0;
    Qt::KeyboardModifiers mouseShift_;
    Qt::MouseButton mouseButton_ = Qt::NoButton;
    QRect focusRect_;
    QRect popupAnchorRect_;
    QString pendingEditText_;
};

// The published form; adds nothing.
class TdxDBGridController : public TdxCustomDBGridController {
    Q_OBJECT
public:
    using TdxCustomDBGridController::TdxCustomDBGridController;
};

} // namespace zantoro

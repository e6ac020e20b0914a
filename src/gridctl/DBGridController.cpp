/*
 * Wraps a data grid in a container with a search bar above and a footer and status bar below, and
 * takes over the grid's events while it is attached. SetDBGrid starts the work: BuildUI places the
 * grid in the container, builds the panels and column properties, then hooks the handlers, and it
 * does nothing until the grid's dataset has fields. Key presses, typed search text and dataset
 * changes then arrive through those hooks and three timers, and end in ApplyFilter or RefreshData.
 * DetachGrid undoes this in a fixed order: handlers first, then the grid's old place, then the
 * controls. GridDestroyed is the separate route for a grid that is itself going away.
 */
#include "gridctl/DBGridController.h"

#include "gridctl/ColumnProperty.h"
#include "gridctl/ControllerCaptions.h"
#include "gridctl/ControllerImages.h"
#include "gridctl/FormLookup.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/DBNavigator.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace zantoro {
namespace {

// The grid events the controller takes over, copied between the grid and the
// controller's saved set (both name them alike), so saving on attach and
// restoring on detach cannot drift apart.
template <typename From, typename To> void CopyGridHandlers(const From& from, To& to)
{
    to.OnEditButtonClick = from.OnEditButtonClick;
    to.OnGetCellHint = from.OnGetCellHint;
    to.OnDrawColumnTitle = from.OnDrawColumnTitle;
    to.OnDrawColumnCell = from.OnDrawColumnCell;
    to.OnMouseMove = from.OnMouseMove;
    to.OnMouseDown = from.OnMouseDown;
    to.OnKeyDown = from.OnKeyDown;
    to.OnTitleClick = from.OnTitleClick;
}

// One value for the whole process: each controller constructed overwrites it, so with several
// controllers the last one decides. SetGlyph does not recompute it.
int g_glyphSize = 16;

// Indexed by the TdxGlyph value, so the names must stay in the order of that enum; a swapped pair
// shows the wrong picture without any error.
const char* const kGlyphResources[kGlyphCount] = {"clear_filter", "up",   "down",       "search",      "filter",
                                                  "have_filter",  "menu", "select_all", "sorting_asc", "sorting_desc"};

// Indexed by NavigateBtn in SetUpNavigator. NavigatorHints lists its captions in this same order,
// so a change here needs the same change there.
const char* const kNavigatorImages[widgets::kNavigateButtonCount] = {"first", "prior", "next", "end",    "add",
                                                                     "trash", "edit",  "save", "cancel", "refresh"};

// Selectors for ApplyColumnEditors, which tests for date/time and memo and treats any other value
// as lookup.
constexpr int kKindDateTime = 0;
constexpr int kKindLookup = 1;
constexpr int kKindMemo = 2;

// Qt paints a plain child widget's Window colour only when autoFillBackground is on, so both
// settings are needed for the panel to show the grid's base colour.
void SetFlatNoBevel(QWidget* w, const QColor& color)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
}

} // namespace

int GlyphSize()
{
    return g_glyphSize;
}

TdxCustomDBGridController::TdxCustomDBGridController(QObject* owner) : QObject(owner)
{
    // The try block sits inside the loop so that one image that fails to load does not stop the
    // ones after it.
    for (int i = 0; i < kGlyphCount; ++i) {
        try {
            glyphs_[static_cast<size_t>(i)] = LoadControllerImage(QString::fromLatin1(kGlyphResources[i]));
        } catch (...) {
            // A missing image leaves the glyph empty; the controller works without it.
        }
    }
    const QPixmap& find = Glyph(TdxGlyph::Find);
    // The mean of width and height in whole pixels: a 16 by 16 image gives 16, and a 16 by 19
    // image gives 35 / 2 = 17.
    g_glyphSize = (find.width() + find.height()) / 2;
    SortIndexColor = QColor(Qt::gray);
    SearchColor = QColor(0xFD, 0x53, 0x64);
    SearchTextColor = QColor(Qt::black);
    ColumnSearchColor = QColor(0xB9, 0xD1, 0xEA);
    ColumnSearchTextColor = QColor(Qt::black);
    GroupLineColor = QColor(Qt::gray);
    SearchBoxShortCut = QKeySequence(QStringLiteral("Ctrl+F"));
    ColumnChooserShortCut = QKeySequence(QStringLiteral("Ctrl+H"));
    ColumnFilterShortCut = QKeySequence(QStringLiteral("Ctrl+J"));
}

TdxCustomDBGridController::~TdxCustomDBGridController()
{
    // A grid still attached gets its own handlers and its former place back. After GridDestroyed
    // grid_ is already null and nothing is left to undo.
    if (grid_)
        DetachGrid();
    grid_ = nullptr;
}

// ---- published setters ----

void TdxCustomDBGridController::SetTopPanelHeight(int v)
{
    // The value is kept as given, and only the height applied to the widget is raised to 0.
    // BuildTopPanel applies the same floor when the panel is created after this call.
    topPanelHeight_ = v;
    if (topPanel_)
        topPanel_->setFixedHeight(std::max(0, v));
}

void TdxCustomDBGridController::SetBottomPanelHeight(int v)
{
    bottomPanelHeight_ = v;
    if (bottomPanel_)
        bottomPanel_->setFixedHeight(std::max(0, v));
}

void TdxCustomDBGridController::SetColumnSelectAllLimit(int v)
{
    // A negative value selects the default of 200 and larger ones are capped: -1 gives 200, 0
    // stays 0, and 50000 gives 10000.
    columnSelectAllLimit_ = v < 0 ? 200 : std::min(v, 10000);
}

void TdxCustomDBGridController::SetColumnTitleRowHeight(int v)
{
    columnTitleRowHeight_ = std::max(0, v);
}

void TdxCustomDBGridController::SetGroupLineWidth(int v)
{
    // A negative width falls back to 1, while 0 is kept: -3 gives 1, 0 gives 0, and 25 gives 10.
    groupLineWidth_ = v < 0 ? 1 : std::min(v, 10);
}

void TdxCustomDBGridController::SetSearchTypingDelay(int ms)
{
    // Kept so that HookGrid can set the interval when the timer does not exist yet; a negative
    // delay is applied as 0.
    searchTypingDelay_ = ms;
    if (searchTimer_)
        searchTimer_->setInterval(std::max(0, ms));
}

void TdxCustomDBGridController::SetSearchBoxWidth(int v)
{
    // Held between 100 and 1000 pixels: 40 becomes 100, 350 stays, and 1500 becomes 1000. Storing
    // the clamped value lets BuildTopPanel use it directly.
    searchBoxWidth_ = v < 100 ? 100 : (v >= 1000 ? 1000 : v);
    if (searchBox_)
        searchBox_->setFixedWidth(searchBoxWidth_);
}

void TdxCustomDBGridController::SetGlyph(TdxGlyph which, const QPixmap& image)
{
    glyphs_[static_cast<size_t>(which)] = image;
}

// Replaces an earlier definition for the same field. When the controller is active the lookup
// columns get their buttons at once; otherwise BuildUI sets them on attach.
void TdxCustomDBGridController::SetLookupField(const std::string& fieldName, TdxLookupDef def)
{
    lookups_[fieldName] = std::move(def);
    if (active_)
        ApplyColumnEditors(kKindLookup);
}

// A definition without a LookupDataSet counts as no lookup at all, so callers that get a pointer
// can rely on the dataset being set.
const TdxLookupDef* TdxCustomDBGridController::LookupField(const std::string& fieldName) const
{
    auto it = lookups_.find(fieldName);
    return it == lookups_.end() || !it->second.LookupDataSet ? nullptr : &it->second;
}

QString TdxCustomDBGridController::Localize(QObject* component, const QString& defaultText)
{
    // Starting from the default means a hook that leaves the result alone still yields usable
    // text.
    QString result = defaultText;
    if (OnLocalize) {
        // The hook is called through a copy, so a handler that reassigns OnLocalize during the
        // call does not destroy the function that is running.
        auto hook = OnLocalize;
        hook(*this, component, defaultText, result);
    }
    return result;
}

void TdxCustomDBGridController::SetControllerOptions(TdxControllerOptions value)
{
    if (value == options_)
        return;
    // First-row and last-row positioning exclude each other, and the first row wins: a value with
    // both coFirstRowAfterSort and coLastRowAfterSort is stored with only the former. The filter
    // pair works the same way.
    if (HasOption(value, coFirstRowAfterSort))
        value = WithOption(value, coLastRowAfterSort, false);
    if (HasOption(value, coFirstRowAfterFilter))
        value = WithOption(value, coLastRowAfterFilter, false);
    options_ = value;
    if (footerPanel_)
        footerPanel_->setVisible(HasOption(options_, coShowFooter));
    // Before the grid is active there are no columns to adjust; BuildUI reads options_ itself when
    // it runs.
    if (active_) {
        ApplyColumnEditors(kKindDateTime);
        ApplyColumnEditors(kKindLookup);
        ApplyColumnEditors(kKindMemo);
        ApplyTitleRowHeight();
        RefreshData();
    }
}

// ---- attaching ----

db::Dataset* TdxCustomDBGridController::DataSet() const
{
    return grid_ ? grid_->DataSet() : nullptr;
}

// Active means a grid with a data source whose dataset has at least one field. The result is
// cached in active_, which the handlers test, so it has to be evaluated again after the grid's
// data changes.
bool TdxCustomDBGridController::UpdateActive()
{
    db::Dataset* ds = DataSet();
    active_ = grid_ && grid_->DataSource() && ds && ds->FieldCount() > 0;
    return active_;
}

void TdxCustomDBGridController::SetDBGrid(TDBGrid* grid)
{
    if (grid == grid_.data())
        return;
    // The old grid is detached while grid_ still points to it, because DetachGrid works through
    // that pointer. DetachGrid does not clear it, so both branches assign grid_ afterwards.
    if (grid) {
        if (grid_)
            DetachGrid();
        grid_ = grid;
        grid->SetController(this);
        BuildUI();
    } else {
        if (grid_)
            DetachGrid();
        grid_ = nullptr;
    }
}

// Puts the container where the grid was and moves the grid inside it. The original placement is
// recorded on the first call only; a later call finds the container and just applies the recorded
// values again, so the sizes BuildUI gives the grid never replace the saved ones.
void TdxCustomDBGridController::PlaceInContainer()
{
    TDBGrid* grid = grid_;
    if (!container_) {
        QWidget* parent = grid->parentWidget();
        placement_.parent = parent;
        placement_.geometry = grid->geometry();
        placement_.minimumSize = grid->minimumSize();
        placement_.maximumSize = grid->maximumSize();
        placement_.sizePolicy = grid->sizePolicy();
        // isHidden reports the grid's own setting. isVisible would also be false for a grid whose
        // window has not been shown yet, and the container would then stay hidden.
        placement_.visible = !grid->isHidden();
        container_ = new QWidget(parent); // owned by the window's widget tree; deleted when detaching
        container_->setObjectName(QStringLiteral("ContainerPanel"));
        auto* layout = new QVBoxLayout(container_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
            const int i = splitter->indexOf(grid);
            if (i >= 0)
                splitter->replaceWidget(i, container_);
        } else if (parent && parent->layout()) {
            // replaceWidget hands back the old layout item, which the caller owns. Deleting it
            // frees the item, not the grid.
            delete parent->layout()->replaceWidget(grid, container_);
        }
        grid->setParent(container_);
        layout->addWidget(grid, 1);
        // Qt hides a widget when its parent changes, so the grid must be shown again. The recorded
        // visibility goes to the container instead.
        grid->setVisible(true);
    }
    container_->setGeometry(placement_.geometry);
    container_->setMinimumSize(placement_.minimumSize);
    container_->setMaximumSize(placement_.maximumSize);
    container_->setSizePolicy(placement_.sizePolicy);
    SetFlatNoBevel(container_, grid->palette().color(QPalette::Base));
    container_->setVisible(placement_.visible);
}

// Reverses PlaceInContainer and must run while the container still exists. It returns early when
// no container was built, as for a grid that never became active.
void TdxCustomDBGridController::RestorePlacement()
{
    TDBGrid* grid = grid_;
    if (!grid || !container_)
        return;
    QWidget* parent = placement_.parent;
    if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
        const int i = splitter->indexOf(container_);
        if (i >= 0)
            splitter->replaceWidget(i, grid);
        else
            grid->setParent(parent);
    } else if (parent && parent->layout() && parent->layout()->indexOf(container_) >= 0) {
        // The grid leaves the container's layout before the parent's layout takes it in the
        // container's place.
        container_->layout()->removeWidget(grid);
        delete parent->layout()->replaceWidget(container_, grid);
    } else {
        grid->setParent(parent);
        // Without a layout the container's present geometry is used, not the saved one, so a move
        // or resize made while attached is kept.
        grid->setGeometry(container_->geometry());
    }
    grid->setMinimumSize(placement_.minimumSize);
    grid->setMaximumSize(placement_.maximumSize);
    grid->setSizePolicy(placement_.sizePolicy);
    // Comes after the reparenting, which hides the grid, and brings back the visibility it had
    // before attaching.
    grid->setVisible(placement_.visible);
}

// Builds the captions in NavigateBtn order, one for each button, including those a navigator does
// not show. A null component tells the localize hook that the text belongs to no single widget.
QStringList TdxCustomDBGridController::NavigatorHints()
{
    using namespace captions;
    QStringList hints;
    for (const char* id :
         {msg_first, msg_prior, msg_next, msg_last, msg_add, msg_delete, msg_edit, msg_save, msg_cancel, msg_refresh})
        hints << Localize(nullptr, QString::fromUtf8(id));
    return hints;
}

void TdxCustomDBGridController::BuildTopPanel()
{
    const QColor color = grid_->palette().color(QPalette::Base);
    // Widgets and signal connections are made once, while the styling further down runs on every
    // call. Connecting outside this block would make one click or keystroke act several times
    // after a rebuild.
    if (!topPanel_) {
        topPanel_ = new QWidget(container_);
        topPanel_->setObjectName(QStringLiteral("TopPanel"));
        auto* layout = new QHBoxLayout(topPanel_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ControlSpacing);
        chooserButton_ = new QToolButton(topPanel_);
        infoLabel_ = new QLabel(topPanel_);
        editNavigator_ = new widgets::DBNavigator(topPanel_);
        searchBox_ = new TdxSearchEditor(topPanel_);
        layout->addWidget(chooserButton_);
        layout->addWidget(infoLabel_, 1);
        layout->addWidget(editNavigator_);
        layout->addWidget(searchBox_);
        // The cast relies on PlaceInContainer having given the container a QVBoxLayout. Index 0
        // puts the panel above the grid.
        static_cast<QBoxLayout*>(container_->layout())->insertWidget(0, topPanel_);
        connect(chooserButton_, &QToolButton::clicked, this, [this] { ShowColumnChooser(); });
        connect(searchBox_, &QLineEdit::textChanged, this, [this] { SearchEditChange(); });
        searchBox_->OnEscape = [this] { return CloseSearchBar(); };
        editNavigator_->OnClick = [this](widgets::DBNavigator&, widgets::NavigateBtn b) { EditNavigatorClick(b); };
    }
    SetFlatNoBevel(topPanel_, color);
    topPanel_->setFixedHeight(std::max(0, topPanelHeight_));
    topPanel_->setVisible(true);

    chooserButton_->setIcon(QIcon(Glyph(TdxGlyph::ColumnChooser)));
    chooserButton_->setFixedWidth(25);
    chooserButton_->setAutoRaise(true);
    chooserButton_->setToolTip(Localize(chooserButton_, QString::fromUtf8(captions::msg_columnchooser)));

    QFont f = infoLabel_->font();
    f.setPointSize(12);
    f.setBold(true);
    infoLabel_->setFont(f);
    infoLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette lp = infoLabel_->palette();
    lp.setColor(QPalette::WindowText, QColor(Qt::gray));
    infoLabel_->setPalette(lp);
    // Plain text stops QLabel from reading markup in the displayed text, so characters such as
    // angle brackets appear as they are.
    infoLabel_->setTextFormat(Qt::PlainText);

    searchBox_->SetClearGlyph(Glyph(TdxGlyph::CancelFilter));
    searchBox_->setFixedWidth(searchBoxWidth_);
    searchBox_->setPlaceholderText(Localize(searchBox_, QString::fromUtf8(captions::msg_search)));
    searchBox_->setFrame(false);

    using namespace widgets;
    // Shows the six editing buttons, hence six tenths of the default width. The other four are on
    // the navigator in the bottom panel.
    SetUpNavigator(*editNavigator_,
                   (1u << nbInsert) | (1u << nbDelete) | (1u << nbEdit) | (1u << nbPost) | (1u << nbCancel) |
                       (1u << nbRefresh),
                   6);
}

void TdxCustomDBGridController::BuildBottomPanels()
{
    const QColor color = grid_->palette().color(QPalette::Base);
    auto* containerLayout = static_cast<QBoxLayout*>(container_->layout());
    // The footer is added before the bottom panel, which places it directly under the grid. Its
    // events come to this controller through the event filter.
    if (!footerPanel_) {
        footerPanel_ = new QWidget(container_);
        footerPanel_->setObjectName(QStringLiteral("FooterPanel"));
        footerPanel_->installEventFilter(this);
        containerLayout->addWidget(footerPanel_);
    }
    SetFlatNoBevel(footerPanel_, color);
    footerPanel_->setFixedHeight(grid_->DefaultRowHeight());
    // Follows the same option as SetControllerOptions, which switches the footer later without a
    // rebuild.
    footerPanel_->setVisible(HasOption(options_, coShowFooter));

    if (!bottomPanel_) {
        bottomPanel_ = new QWidget(container_);
        bottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
        auto* layout = new QHBoxLayout(bottomPanel_);
        layout->setContentsMargins(ControlSpacing, 0, 0, 0);
        layout->setSpacing(ControlSpacing);
        status2_ = new QLabel(bottomPanel_);
        status1_ = new QLabel(bottomPanel_);
        moveNavigator_ = new widgets::DBNavigator(bottomPanel_);
        // The stretch factor gives status2_ all the spare width and pushes status1_ and the
        // navigator to the right edge.
        layout->addWidget(status2_, 1);
        layout->addWidget(status1_);
        layout->addWidget(moveNavigator_);
        containerLayout->addWidget(bottomPanel_);
    }
    SetFlatNoBevel(bottomPanel_, color);
    bottomPanel_->setFixedHeight(std::max(0, bottomPanelHeight_));
    bottomPanel_->setVisible(true);
    for (QLabel* l : {status1_.data(), status2_.data()}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, l->palette().color(QPalette::ToolTipText));
        l->setPalette(p);
        l->setTextFormat(Qt::PlainText);
    }
    status1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status2_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status2_->clear();

    using namespace widgets;
    SetUpNavigator(*moveNavigator_, (1u << nbFirst) | (1u << nbPrior) | (1u << nbNext) | (1u << nbLast), 4);
}

// Both navigators are bound to the grid's own data source, not to privateSource_, and can be set
// up again on every rebuild. The tenths should match the number of visible buttons out of ten.
void TdxCustomDBGridController::SetUpNavigator(widgets::DBNavigator& navigator, widgets::NavigateButtons visible,
                                               int tenthsOfDefaultWidth)
{
    navigator.SetDataSource(grid_->DataSource());
    navigator.SetVisibleButtons(visible);
    for (int i = 0; i < widgets::kNavigateButtonCount; ++i) {
        // A missing picture leaves the button with its default look.
        try {
            navigator.SetIcon(static_cast<widgets::NavigateBtn>(i), QIcon(LoadControllerImage(kNavigatorImages[i])));
        } catch (...) {
        }
    }
    // Rounds down to whole pixels: a default width of 243 with 6 tenths gives 145.8, so 145.
    navigator.setFixedWidth(static_cast<int>(std::trunc(navigator.DefaultWidth() * tenthsOfDefaultWidth / 10.0)));
    navigator.SetFlat(true);
    navigator.SetHints(NavigatorHints());
}

// Can run repeatedly for the same grid, because each part is created only if it is absent and
// otherwise refreshed. The order matters: the panels need the container, BuildColumnProperties
// needs properties_, and HookGrid needs the timers and a privateSource_ that already has its
// dataset.
void TdxCustomDBGridController::BuildUI()
{
    if (!UpdateActive())
        return;
    if (!properties_)
        properties_ = std::make_unique<TdxColumnPropertyList>(*this);
    if (!privateSource_)
        privateSource_ = std::make_unique<db::DataSource>();
    privateSource_->SetDataSet(grid_->DataSet());
    for (auto* t : {&searchTimer_, &hintTimer_, &refreshTimer_}) {
        if (!*t)
            *t = std::make_unique<QTimer>();
        (*t)->stop();
    }
    PlaceInContainer();
    // Lets the grid fill the container. Its own policy was saved in PlaceInContainer just before
    // and comes back on detach.
    grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    BuildTopPanel();
    BuildBottomPanels();
    grid_->SetOptions(grid_->Options() & ~widgets::dgHeaderHotTracking);
    BuildColumnProperties();
    HookGrid();
    ClearStatusText();
    ApplyTitleRowHeight();
    ApplyColumnEditors(kKindDateTime);
    ApplyColumnEditors(kKindLookup);
    ApplyColumnEditors(kKindMemo);
}

void TdxCustomDBGridController::ApplyTitleRowHeight()
{
    if (!grid_)
        return;
    const int h = GetTitleRowHeight();
    if (grid_->Header().TitleHeight() != h)
        grid_->SetTitleRowHeight(h);
}

// Gives the columns of one kind an ellipsis button when the matching option is on, and the Auto
// style when it is off. Columns of other kinds, or whose field the dataset lacks, are left
// untouched. If a column fits two kinds, the pass that runs last decides its style.
void TdxCustomDBGridController::ApplyColumnEditors(int kind)
{
    db::Dataset* ds = DataSet();
    if (!grid_ || !ds)
        return;
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        widgets::GridColumn& col = grid_->Columns(i);
        db::Field* f = ds->FindField(col.FieldName());
        if (!f)
            continue;
        bool ofKind = false;
        bool on = false;
        if (kind == kKindDateTime) {
            ofKind = db::IsDateTimeType(f->DataType());
            on = HasOption(options_, coDatetimeEditor);
        } else if (kind == kKindMemo) {
            ofKind = db::IsMemoType(f->DataType());
            on = HasOption(options_, coMemoEditor);
        } else {
            ofKind = LookupField(col.FieldName()) != nullptr;
            on = HasOption(options_, coLookupEditor);
        }
        if (ofKind) {
            const auto style = on ? widgets::ColumnButtonStyle::Ellipsis : widgets::ColumnButtonStyle::Auto;
            if (col.ButtonStyle() != style)
                col.SetButtonStyle(style);
        }
    }
}

void TdxCustomDBGridController::BuildColumnProperties()
{
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        widgets::GridColumn& col = grid_->Columns(i);
        // An existing property is kept, so a rebuild does not lose its state, and two columns on
        // the same field share one. Columns without a bound field get none.
        if (!col.Field() || properties_->Find(col.FieldName()))
            continue;
        properties_->Add(std::make_unique<TdxColumnProperty>(*properties_, col.FieldName(), QRect()));
    }
}

// Saves the application's grid handlers in shadow_ and installs the controller's own, then wires
// the timers and the private data source. UnhookGrid is its counterpart.
void TdxCustomDBGridController::HookGrid()
{
    TDBGrid& g = *grid_;
    // The handlers are saved only once. On a second run the grid already holds the controller's
    // own, and saving those would make GridKeyDown call itself through shadow_.OnKeyDown without
    // end.
    if (!hooked_) {
        CopyGridHandlers(g, shadow_);
        hooked_ = true;
    }
    g.OnEditButtonClick = [this](widgets::DBGrid& grid) { GridEditButtonClick(grid); };
    g.OnGetCellHint = [this](widgets::DBGrid& grid, widgets::GridColumn* c, QString& t) {
        GridGetCellHint(grid, c, t);
    };
    g.OnDrawColumnTitle = [this](widgets::DBGrid& grid, QPainter& p, const QRect& r, int dc, widgets::GridColumn* c,
                                 widgets::GridDrawState s) { GridDrawColumnTitle(grid, p, r, dc, c, s); };
    g.OnDrawColumnCell = [this](widgets::DBGrid& grid, QPainter& p, const QRect& r, int dc, widgets::GridColumn* c,
                                widgets::GridDrawState s) { GridDrawColumnCell(grid, p, r, dc, c, s); };
    g.OnMouseMove = [this](widgets::DBGrid& grid, Qt::KeyboardModifiers s, int x, int y) {
        GridMouseMove(grid, s, x, y);
    };
    g.OnMouseDown = [this](widgets::DBGrid& grid, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        GridMouseDown(grid, b, s, x, y);
    };
    g.OnKeyDown = [this](widgets::DBGrid& grid, int& key, Qt::KeyboardModifiers s) { GridKeyDown(grid, key, s); };
    g.OnTitleClick = [this](widgets::DBGrid& grid, widgets::GridColumn& c) { GridTitleClick(grid, c); };

    searchTimer_->setInterval(std::max(0, searchTypingDelay_));
    // SearchTimerTimer filters only while the timer is still active. Qt stops a single-shot timer
    // before it emits timeout, so that test would fail and the filter would not run; the handler
    // stops the timer itself instead.
    searchTimer_->setSingleShot(false);
    hintTimer_->setInterval(100);
    refreshTimer_->setInterval(1000);
    // Old connections are dropped first, since timers that survive a rebuild would otherwise run
    // their handler twice per timeout.
    searchTimer_->disconnect(this);
    hintTimer_->disconnect(this);
    refreshTimer_->disconnect(this);
    connect(searchTimer_.get(), &QTimer::timeout, this, [this] { SearchTimerTimer(); });
    connect(hintTimer_.get(), &QTimer::timeout, this, [this] { HintTimerTimer(); });
    connect(refreshTimer_.get(), &QTimer::timeout, this, [this] { RefreshTimerTimer(); });

    privateSource_->OnDataChange = [this](db::DataSource&, db::Field* f) { DataSourceDataChange(f); };
    privateSource_->OnUpdateData = [this](db::DataSource&) { DataSourceUpdateData(); };
    // The dataset's own record filter is replaced, not chained.
    if (db::Dataset* ds = privateSource_->DataSet())
        ds->OnFilterRecord = [this](db::Dataset&, bool& accept) { accept = FilterRecord(); };
}

// Restores the saved handlers only if they were really taken, tracked by hooked_; copying an empty
// shadow_ would wipe the application's handlers. The dataset's record filter is cleared, not
// restored.
void TdxCustomDBGridController::UnhookGrid()
{
    if (privateSource_) {
        privateSource_->OnDataChange = nullptr;
        privateSource_->OnUpdateData = nullptr;
    }
    if (grid_ && hooked_) {
        TDBGrid& g = *grid_;
        CopyGridHandlers(shadow_, g);
        if (db::Dataset* ds = g.DataSet())
            ds->OnFilterRecord = nullptr;
    }
    shadow_ = SavedHandlers{};
    hooked_ = false;
}

// The order is essential. UnhookGrid needs the private source, and RestorePlacement must move the
// grid out before FreeControls deletes the container, because Qt deletes child widgets with their
// parent. It also works for a grid whose UI was never built.
void TdxCustomDBGridController::DetachGrid()
{
    if (grid_)
        grid_->SetController(nullptr);
    UnhookGrid();
    RestorePlacement();
    FreeControls();
    active_ = false;
}

void TdxCustomDBGridController::FreeControls()
{
    searchBarByShortcut_ = false;
    properties_.reset();
    groupValues_.clear();
    groupIndex_.clear();
    searchTimer_.reset();
    hintTimer_.reset();
    refreshTimer_.reset();
    privateSource_.reset();
    delete container_.data(); // takes the panels, buttons, labels and navigators with it
    container_ = nullptr;
}

void TdxCustomDBGridController::GridDestroyed(TDBGrid& grid)
{
    // A notice from a grid that is no longer the attached one must not tear down the current one.
    if (grid_.data() != &grid)
        return;
    // The grid's handlers die with it; only the dataset's filter hook and
    // the built controls are ours to undo. The container may be the one
    // deleting the grid right now, so it goes later, not here.
    if (privateSource_ && privateSource_->DataSet())
        privateSource_->DataSet()->OnFilterRecord = nullptr;
    hooked_ = false;
    shadow_ = SavedHandlers{};
    properties_.reset();
    groupValues_.clear();
    groupIndex_.clear();
    searchTimer_.reset();
    hintTimer_.reset();
    refreshTimer_.reset();
    privateSource_.reset();
    if (container_)
        container_->deleteLater();
    // Cleared at once although the deletion is still pending, so that attaching another grid
    // builds a new container.
    container_ = nullptr;
    grid_ = nullptr;
    active_ = false;
}

// ---- handlers ----

void TdxCustomDBGridController::EditNavigatorClick(widgets::NavigateBtn button)
{
    // Deleting or refreshing changes the set of rows, so the controller's data is refreshed too;
    // the other buttons need nothing here.
    if (button == widgets::nbDelete || button == widgets::nbRefresh)
        RefreshData();
}

void TdxCustomDBGridController::DataSourceDataChange(db::Field* field)
{
    // A null field stands for a change wider than one field. An edit to a single field leaves the
    // status text in place.
    if (active_ && !field)
        ClearStatusText();
}

void TdxCustomDBGridController::DataSourceUpdateData()
{
    // Starting a running timer restarts its interval, so several updates in quick succession lead
    // to one refresh, one second after the last.
    if (active_ && filterPassed_ && refreshTimer_)
        refreshTimer_->start();
}

void TdxCustomDBGridController::ClearStatusText()
{
    if (active_ && status1_)
        status1_->clear();
}

void TdxCustomDBGridController::SearchEditChange()
{
    if (!searchTimer_)
        return;
    // Restarting the timer starts its interval again, so the filter runs
    // once the typing pauses.
    searchTimer_->stop();
    searchTimer_->start();
}

void TdxCustomDBGridController::SearchTimerTimer()
{
    if (searchTimer_ && searchTimer_->isActive())
        ApplyFilter();
    if (searchTimer_)
        searchTimer_->stop();
}

void TdxCustomDBGridController::RefreshTimerTimer()
{
    // The timer repeats by default, so stopping it here makes each start lead to a single refresh.
    if (refreshTimer_)
        refreshTimer_->stop();
    RefreshData();
}

bool TdxCustomDBGridController::CloseSearchBar()
{
    // Only a bar the shortcut brought up is closed again; its text and the
    // filter it sets stay, and show again with the next shortcut.
    if (!searchBarByShortcut_ || !topPanel_)
        return false;
    searchBarByShortcut_ = false;
    topPanel_->hide();
    // The focus goes back to the grid, since the search box has just been hidden along with its
    // panel.
    if (grid_)
        grid_->setFocus(Qt::OtherFocusReason);
    return true;
}

// Compares only the first key combination of the sequence, and its modifiers exactly: Ctrl+Shift+F
// does not match Ctrl+F. The mask drops other flags, such as the keypad one, that would spoil the
// comparison. An empty shortcut matches nothing, which turns that function off.
bool TdxCustomDBGridController::ShortcutMatches(const QKeySequence& shortcut, int key,
                                                Qt::KeyboardModifiers shift) const
{
    if (shortcut.isEmpty())
        return false;
    const QKeyCombination c = shortcut[0];
    const Qt::KeyboardModifiers mask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return static_cast<int>(c.key()) == key && (shift & mask) == (c.keyboardModifiers() & mask);
}

void TdxCustomDBGridController::GridKeyDown(widgets::DBGrid& grid, int& key, Qt::KeyboardModifiers shift)
{
    // The application's handler goes first and can consume the key by setting it to 0; the
    // controller then ignores it.
    if (shadow_.OnKeyDown)
        shadow_.OnKeyDown(grid, key, shift);
    if (!active_ || key == 0)
        return;
    if (ShortcutMatches(SearchBoxShortCut, key, shift)) {
        // The search box lives on the top panel, which a window may have
        // hidden; the shortcut brings it back so the box can take the focus.
        if (searchBox_ && topPanel_) {
            // Must be read before the panel is shown. The "or" keeps the flag when the shortcut is
            // pressed again with the bar already open, so Escape can still close it.
            searchBarByShortcut_ = searchBarByShortcut_ || topPanel_->isHidden();
            topPanel_->setVisible(true);
            searchBox_->setVisible(true);
            searchBox_->setFocus(Qt::ShortcutFocusReason);
            searchBox_->setCursorPosition(searchBox_->text().size());
        }
        return;
    }
    if (ShortcutMatches(ColumnChooserShortCut, key, shift)) {
        ShowColumnChooser();
        return;
    }
    if (ShortcutMatches(ColumnFilterShortCut, key, shift)) {
        widgets::GridColumn* col = grid.SelectedColumn();
        // Without a selected column, or a property for its field, there is no title rectangle to
        // anchor the popup to, so the shortcut does nothing.
        TdxColumnProperty* p = col ? FindProperty(col->FieldName()) : nullptr;
        if (!p)
            return;
        popupAnchorRect_ = p->TitleRect;
        titleZone_ = 1;
        ShowColumnValueFilter(col);
        return;
    }
    // Reached only by keys that matched no shortcut, as each branch above returns.
    GridEditingKeys(grid, key, shift);
}

} // namespace zantoro

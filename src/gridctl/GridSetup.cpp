/*
 * Sets up a grid and its controller in one call, SetupGridController, made of small steps that can
 * also be called alone. Two callbacks tie the controller to this code: its texts go through one
 * localizer shared by the whole process, and its title-click sorting asks a TdxIndexManager, which
 * can veto. The localizer and the Ctrl probe live in function-local statics.
 * FreeGridControllerGlobals drops the localizer at program end, after which the callback leaves
 * texts as they are.
 */
#include "gridctl/GridSetup.h"

#include "gridctl/GridWidthCache.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/Dataset.h"

#include <QGuiApplication>
#include <QWidget>

#include <memory>
#include <utility>

namespace zantoro {
namespace {

std::unique_ptr<TdxDBGridLocalizer>& LocalizerSlot()
{
    static std::unique_ptr<TdxDBGridLocalizer> localizer;
    return localizer;
}

TdxIndexManager::KeyStateProbe& CtrlProbe()
{
    static TdxIndexManager::KeyStateProbe probe;
    return probe;
}

bool CtrlKeyDown()
{
    if (CtrlProbe())
        return CtrlProbe()();
    // Asks the window system which keys are held right now; keyboardModifiers() would give the
    // state as of the last event Qt handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

struct Translation {
    const char* english;
    const char* chinese;
};

// The English side is the lookup key and must equal the requested text to the character, dots
// included: "Search..." is translated, "Search" is not.
constexpr Translation kTranslations[] = {
    {"First", "首页"},
    {"Prior", "上一页"},
    {"Next", "下一页"},
    {"Last", "末页"},
    {"Add", "新增"},
    {"Delete", "删除"},
    {"Edit", "编辑"},
    {"Save", "保存"},
    {"Cancel", "取消"},
    {"Refresh", "刷新"},
    {"OK", "确定"},
    {"Search...", "搜索..."},
    {"No Data Found!", "未找到数据!"},
    {"of", "/"},
    {"Column Chooser...", "列选择器..."},
    {"Clear Selection", "清除选择"},
    {"Select All", "全选"},
    {"Sort by ascending order", "升序排列"},
    {"Sort by descending order", "降序排列"},
};

} // namespace

void TdxDBGridLocalizer::Translate(TdxCustomDBGridController&, QObject*, const QString& idRessource,
                                   QString& translation) const
{
    for (const Translation& t : kTranslations) {
        if (idRessource == QString::fromUtf8(t.english)) {
            translation = QString::fromUtf8(t.chinese);
            return;
        }
    }
}

TdxIndexManager::TdxIndexManager(TdxDBGridController* controller) : QObject(controller), controller_(controller)
{
    // A child of its controller: it goes when the controller goes.
}

TdxIndexManager::KeyStateProbe TdxIndexManager::SetCtrlKeyProbe(KeyStateProbe probe)
{
    KeyStateProbe old = std::move(CtrlProbe());
    CtrlProbe() = std::move(probe);
    return old;
}

void TdxIndexManager::Hook()
{
    if (!controller_)
        return;
    // Replaces any handler assigned before. The lambda holds a bare this, which relies on the
    // manager living as long as the controller: as its child it is deleted in the QObject base
    // destructor, after the handler member is gone.
    controller_->OnBeforeSortColumn = [this](TdxCustomDBGridController& sender, widgets::GridColumn* column,
                                             bool& allow) { BeforeSortColumn(sender, column, allow); };
}

void TdxIndexManager::BeforeSortColumn(TdxCustomDBGridController&, widgets::GridColumn*, bool& allowSorting)
{
    TDBGrid* grid = controller_ ? controller_->DBGrid() : nullptr;
    db::Dataset* ds = (grid && grid->DataSource()) ? grid->DataSource()->DataSet() : nullptr;
    // Evaluated left to right: the record count is read only from a dataset that exists and is
    // open, and not at all while Ctrl is held.
    const bool ok = !CtrlKeyDown() && ds && ds->Active() && ds->RecordCount() != 0;
    // Can only veto: an allowSorting that arrives false stays false even when the checks pass.
    if (!ok)
        allowSorting = false;
}

void AttachGridController(TDBGrid* grid, TdxDBGridController* controller)
{
    if (grid && controller)
        controller->SetDBGrid(grid);
}

void HideControllerBars(TdxCustomDBGridController* controller)
{
    if (!controller)
        return;
    if (QWidget* w = controller->EditNavigator())
        w->hide();
    if (QWidget* w = controller->TopPanel())
        w->hide();
    if (QWidget* w = controller->BottomPanel())
        w->hide();
}

void SetShowColumnFilter(TdxCustomDBGridController* controller, bool show)
{
    if (controller)
        controller->SetControllerOptions(WithOption(controller->ControllerOptions(), coShowColumnFilter, show));
}

void SetAllowColumnSorting(TdxCustomDBGridController* controller, bool allow)
{
    // The option is a lock, hence the negation: allow = true clears coLockColumnSorting.
    if (controller)
        controller->SetControllerOptions(WithOption(controller->ControllerOptions(), coLockColumnSorting, !allow));
}

void CenterColumnTitles(widgets::DBGrid* grid)
{
    if (!grid)
        return;
    // Reaches only the columns present at the call; a column added later is not centred by it.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Columns(i).Title().SetAlignment(Qt::AlignHCenter);
}

TdxDBGridLocalizer* GridLocalizer()
{
    return LocalizerSlot().get();
}

void AttachGridLocalizer(TdxCustomDBGridController* controller)
{
    if (!controller)
        return;
    if (!LocalizerSlot())
        LocalizerSlot() = std::make_unique<TdxDBGridLocalizer>();
    // Looked up at each call: a controller that outlives the localizer
    // (program end) keeps its English texts instead of reaching a freed one.
    controller->OnLocalize = [](TdxCustomDBGridController& sender, QObject* component, const QString& id,
                                QString& translation) {
        if (TdxDBGridLocalizer* localizer = GridLocalizer())
            localizer->Translate(sender, component, id, translation);
    };
}

void SetupGridController(TDBGrid* grid, TdxDBGridController* controller)
{
    if (!grid || !controller)
        return;
    // The localizer goes first, so that the texts the attachment makes (the
    // search box's hint that Ctrl+F shows, the navigator and chooser hints)
    // are translated as every later text is.
    AttachGridLocalizer(controller);
    // Must come before HideControllerBars: the panels and navigators are null until attaching
    // builds them, and hiding skips null ones silently.
    AttachGridController(grid, controller);
    HideControllerBars(controller);
    SetShowColumnFilter(controller, true);
    SetAllowColumnSorting(controller, true);
    CenterColumnTitles(grid);
    AutoFitGridColumns(grid);
    auto* manager = new TdxIndexManager(controller); // owned by the controller (Qt parent)
    manager->Hook();
}

void FreeGridControllerGlobals()
{
    FreeGridWidthCaches();
    LocalizerSlot().reset();
}

} // namespace zantoro

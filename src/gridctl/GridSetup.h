#pragma once

#include "gridctl/DBGridController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace zantoro {

class TDBGrid;

// Chinese captions for every controller's texts (its OnLocalize handler).
class TdxDBGridLocalizer {
public:
    // Exact, case-sensitive match of the English default; any other text
    // leaves translation unchanged.
    void Translate(TdxCustomDBGridController& sender, QObject* component, const QString& idRessource,
                   QString& translation) const;
};

// Guards a controller's title-click sorting: no sort while Ctrl is held or
// while the dataset is closed or empty. Freed with its controller.
class TdxIndexManager : public QObject {
    Q_OBJECT
public:
    explicit TdxIndexManager(TdxDBGridController* controller);

    TdxDBGridController* Controller() const { return controller_; }
    void Hook();
    void BeforeSortColumn(TdxCustomDBGridController& sender, widgets::GridColumn* column, bool& allowSorting);

    // How the Ctrl key is read (its state at the moment of the request);
    // replaceable for tests. Returns the previous probe.
    using KeyStateProbe = std::function<bool()>;
    static KeyStateProbe SetCtrlKeyProbe(KeyStateProbe probe);

private:
    QPointer<TdxDBGridController> controller_;
};

// The program's way of setting up a grid with a controller: bars hidden,
// filter row on, title sorting allowed, centred titles, columns fitted,
// Chinese captions and a sorting guard. Every routine does nothing for null
// arguments.
void SetupGridController(TDBGrid* grid, TdxDBGridController* controller);
void AttachGridController(TDBGrid* grid, TdxDBGridController* controller);
void HideControllerBars(TdxCustomDBGridController* controller);
void SetShowColumnFilter(TdxCustomDBGridController* controller, bool show);
void SetAllowColumnSorting(TdxCustomDBGridController* controller, bool allow);
void CenterColumnTitles(widgets::DBGrid* grid);
void AttachGridLocalizer(TdxCustomDBGridController* controller);
// The process-wide localizer (null before the first AttachGridLocalizer).
TdxDBGridLocalizer* GridLocalizer();

// Program end: frees every column width cache, then the localizer.
void FreeGridControllerGlobals();

} // namespace zantoro

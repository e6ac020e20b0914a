#include "app/AppStart.h"
#include "app/DesktopIntegration.h"
#include "app/MainForm.h"
// The controller header needs the grid class complete.
#include "gridctl/TDBGrid.h"

#include "gridctl/GridSetup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zantoro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zantoro"));
    // Qt's own dialogs and buttons in the user's language.
    const zantoro::QtTranslations qtTexts(QLocale::system());
    zantoro::ApplyDesktopIdentity();
    zantoro::RegisterOfficeApplications();
    int result = 0;
    {
        zantoro::TForm1 form;
        form.show();
        form.FormCreate();
        result = QApplication::exec();
    }
    // The width caches and the captions outlive every window's grids.
    zantoro::FreeGridControllerGlobals();
    return result;
}

/*
 * Creates the QApplication first, sets its names, loads the translations, which stay alive until
 * the end of main, and returns RunProgram's result as exit code.
 */
#include "app/AppStart.h"
#include "app/DesktopIntegration.h"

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
    return zantoro::RunProgram();
}

#include "app/DesktopIntegration.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>

// The icon resource lives in a static library: it is registered by name,
// which only works from the global namespace.
static void InitIconResource()
{
    Q_INIT_RESOURCE(zantoro_icons);
}

namespace zantoro {

QtTranslations::QtTranslations(const QLocale& locale)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the widgets' and dialogs' texts; a locale without one
    // (English) keeps Qt's built-in texts.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir) &&
        QCoreApplication::installTranslator(translator.get()))
        translators_.push_back(std::move(translator));
}

QtTranslations::~QtTranslations()
{
    for (const auto& t : translators_)
        QCoreApplication::removeTranslator(t.get());
}

QIcon AppIcon()
{
    InitIconResource();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/zantoro/icons/zantoro-%1.png").arg(size), QSize(size, size));
    return icon;
}

void ApplyDesktopIdentity()
{
    QApplication::setWindowIcon(AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("zantoro"));
}

} // namespace zantoro

#pragma once

#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <vector>

namespace zantoro {

// Qt's own texts (file dialogs, standard buttons, the edit fields' context
// menus) in the language of a locale, from the translations that come with
// Qt. Installed while the object lives.
class QtTranslations {
public:
    explicit QtTranslations(const QLocale& locale);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Whether a translation for the locale was found and installed.
    bool Loaded() const { return !translators_.empty(); }

private:
    std::vector<std::unique_ptr<QTranslator>> translators_;
};

// The program's icon, in every size it is drawn at.
QIcon AppIcon();

// What the desktop knows the program by: the icon every window carries and
// the name of its .desktop file.
void ApplyDesktopIdentity();

} // namespace zantoro

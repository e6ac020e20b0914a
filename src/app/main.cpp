#include "app/AppStart.h"
#include "app/MainForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zantoro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zantoro"));
    zantoro::RegisterOfficeApplications();
    zantoro::TForm1 form;
    form.show();
    form.FormCreate();
    return QApplication::exec();
}

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zantoro");
    QApplication::setApplicationDisplayName("Zantoro");
    QLabel window("Zantoro");
    window.setWindowTitle("Zantoro");
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}

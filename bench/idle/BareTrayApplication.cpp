// A Qt tray application and nothing else, built like CorvaneMac: the floor that the idle
// wake-ups of the application are set against. With --window it also shows a plain window.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap glyph(18, 18);
    glyph.fill(Qt::gray);
    QSystemTrayIcon icon{QIcon(glyph)};
    icon.show();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare tray application"));
    window.resize(400, 500);
    if (QApplication::arguments().contains(QStringLiteral("--window")))
        window.show();
    return QApplication::exec();
}

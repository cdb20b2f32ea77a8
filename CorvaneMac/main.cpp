#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // An accessory: closing the panel never ends the program; only Quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("CorvaneMac"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    return QApplication::exec();
}

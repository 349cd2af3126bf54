#include "platform/forms.h"
#include "platform/program.h"
#include "shell/frmsplash.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zevra"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setWindowIcon(QIcon(platform::programPath(QStringLiteral("zevra.png"))));
    // Windows come and go between the splash, the log-in and the main window; the program ends
    // only where it says so.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::Forms::show<frmSplash>();
    return app.exec();
}

#include "shell/frmlicense.h"

#include "platform/program.h"
#include "platform/twips.h"
#include "services/mainmodule.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QTextEdit>

frmlicense::frmlicense(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmlicense"));
    setWindowTitle(QStringLiteral("zevra License Agreement"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleOnMouseMove);
    setClientSizeTwips(10215, 5535);

    rtblicense = new QTextEdit(this);
    rtblicense->setObjectName(QStringLiteral("rtblicense"));
    rtblicense->setReadOnly(true);
    rtblicense->setAcceptRichText(false);
    platform::place(rtblicense, 120, 120, 9975, 5295);
}

void frmlicense::Form_Load()
{
    setFixedFrame();
    const QRect main = mainTwips();
    const QRect own = geometryTwips();
    moveTwips(main.width() / 2 - own.width() / 2, main.height() / 2 - own.height() / 2);

    QFile file(platform::programPath(QStringLiteral("license.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        // The text ships with the program: its absence is a fault of the installation, reported
        // as the code-book viewers report a missing book, not as a missing picture.
        mainmodule::ReportError(RuntimeError(
            err::FileAccess,
            QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString())));
        return;
    }
    rtblicense->setPlainText(QString::fromUtf8(file.readAll()));
    rtblicense->moveCursor(QTextCursor::Start);
}

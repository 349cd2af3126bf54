#include "shell/frmsplash.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "services/database.h"
#include "services/mainmodule.h"
#include "shell/backup.h"
#include "shell/frmlogin.h"
#include "shell/frmnewaccount.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScreen>

using platform::place;

frmSplash::frmSplash(QWidget *parent) : Form(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setClientSizeTwips(7380, 4245);
    setObjectName(QStringLiteral("frmSplash"));

    auto *border = new QFrame(this);
    border->setFrameShape(QFrame::Box);
    border->setLineWidth(2);
    place(border, 0, 0, 7380, 4245);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgLogo"));
    const QPixmap pm(platform::programPath(QStringLiteral("loading.jpg")));
    if (!pm.isNull())
        picture->setPixmap(pm.scaled(platform::px(2400), platform::px(2400), Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation));
    place(picture, 240, 360, 2400, 2400);

    lblProductName = new QLabel(this);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big(QStringLiteral("Arial"), 28, QFont::Bold);
    lblProductName->setFont(big);
    place(lblProductName, 2880, 480, 4200, 735);

    auto *subtitle = new QLabel(QStringLiteral("Medical records for the clinic"), this);
    subtitle->setObjectName(QStringLiteral("lblSubtitle"));
    subtitle->setFont(QFont(QStringLiteral("Arial"), 11));
    place(subtitle, 2880, 1320, 4200, 375);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(QFont(QStringLiteral("Arial"), 10));
    place(lblVersion, 2880, 1800, 4200, 300);

    auto *maker = new QLabel(QStringLiteral("Written by the zevra developers"), this);
    maker->setObjectName(QStringLiteral("lblCompany"));
    place(maker, 2880, 2640, 4200, 300);

    auto *legal = new QLabel(
        QStringLiteral("This program keeps confidential patient data. Use it only as the "
                       "clinic's staff, after log-in, and under the licence agreement."),
        this);
    legal->setObjectName(QStringLiteral("lblWarning"));
    legal->setWordWrap(true);
    legal->setFont(QFont(QStringLiteral("Arial"), 8));
    place(legal, 240, 3120, 6900, 855);

    Timer1.setInterval(3000);
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
}

void frmSplash::Form_Load()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - rect().center());
    }
    QCoreApplication::processEvents();
    lblVersion->setText(QStringLiteral("Version %1.%2.%3")
                            .arg(ZEVRA_VERSION_MAJOR)
                            .arg(ZEVRA_VERSION_MINOR)
                            .arg(ZEVRA_VERSION_PATCH));
    lblProductName->setText(platform::appTitle());
    Timer1.start();
}

QString frmSplash::refusalAtStart(int fault)
{
    const QString folder = QDir::toNativeSeparators(platform::programFolder());
    switch (db::Fault(fault)) {
    case db::Fault::Damaged:
    case db::Fault::NotDatabase:
        return QStringLiteral("The database file patientinfo.mdb is damaged or is not this "
                              "program's database, so the program cannot start. The file has "
                              "been left as it is.\n\nTo go on with your data, copy a backup's "
                              ".zevra file over patientinfo.mdb in the program folder:\n%1\n"
                              "then start the program again.")
            .arg(folder);
    case db::Fault::Newer:
        return QStringLiteral("The database file patientinfo.mdb was written by a newer version "
                              "of this program, so this version cannot use it. The file has been "
                              "left as it is.\n\nStart the newer version, or copy a backup's "
                              ".zevra file made by this version over patientinfo.mdb in the "
                              "program folder:\n%1\nthen start the program again.")
            .arg(folder);
    default:
        return QString();
    }
}

void frmSplash::Timer1_Timer()
{
    Timer1.stop();
    // A restore that was interrupted is finished (or undone) before the database is opened.
    backup::finishInterruptedRestore();
    // With no account yet, the single account is created first.
    bool haveAccount = false;
    try {
        haveAccount = mainmodule::LoadUserCredentials();
    } catch (const RuntimeError &e) {
        // A file the program cannot use is left untouched and the user told how to replace it;
        // other failures (locked, read-only) the log-in window reports with their cause.
        const QString refusal = refusalAtStart(int(db::faultOf(e)));
        if (!refusal.isEmpty()) {
            platform::Forms::unload<frmSplash>();
            platform::msgBox(refusal, QMessageBox::Ok, platform::Icon::Critical);
            platform::endProgram();
            return;
        }
        haveAccount = true;
    }
    if (haveAccount)
        platform::Forms::show<frmLogin>();
    else
        platform::Forms::show<frmnewaccount>();
    platform::Forms::unload<frmSplash>();
}

// The splash cannot be dismissed early: a close from the window manager (its close box, Alt+F4)
// would leave the program running with no window. Only the program's own unload closes it.
void frmSplash::closeEvent(QCloseEvent *e)
{
    if (e->spontaneous()) {
        e->ignore();
        return;
    }
    Form::closeEvent(e);
}

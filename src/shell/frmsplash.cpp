#include "shell/frmsplash.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "shell/frmlogin.h"
#include "shell/frmnewaccount.h"
#include "services/mainmodule.h"

#include <QApplication>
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

void frmSplash::Timer1_Timer()
{
    Timer1.stop();
    // With no account yet, the single account is created first.
    bool haveAccount = false;
    try {
        haveAccount = mainmodule::LoadUserCredentials();
    } catch (const RuntimeError &) {
        haveAccount = true; // the log-in window reports the failure itself
    }
    if (haveAccount)
        platform::Forms::show<frmLogin>();
    else
        platform::Forms::show<frmnewaccount>();
    platform::Forms::unload<frmSplash>();
}

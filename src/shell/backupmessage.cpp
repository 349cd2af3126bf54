/*
 * Shows a backup reminder dialog, sized and laid out in twips, with a yes button, a remind-later
 * button, two bold labels and the style's information icon. Form_Load centres it against the main
 * window's twip geometry. Yes opens the backup window and then unloads the reminder; remind-later
 * only unloads it. Form_QueryUnload calls restartCount, which zeroes the session's backup count
 * and restarts the main window's backup timer if it is running.
 */
#include "shell/backupmessage.h"

#include "platform/forms.h"
#include "platform/twips.h"
#include "services/session.h"
#include "shell/frmbackup.h"
#include "shell/mdifrmzevra.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>

using platform::place;

// With no parent given, the main window becomes the parent.
backupmessage::backupmessage(QWidget *parent)
    : Form(parent ? parent : static_cast<QWidget *>(platform::Forms::mainWindow()))
{
    setObjectName(QStringLiteral("backupmessage"));
    setWindowTitle(QStringLiteral("Back Up Message"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFamilies(ResetIdleOnMouseMove);
    // Every control fits inside this area: the buttons end at 5520 + 1575 = 7095 of 7215, and the
    // icon ends at 120 + 1095 = 1215 of 1305.
    setClientSizeTwips(7215, 1305);

    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);

    Command1 = new QPushButton(QStringLiteral("Yes"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 5520, 120, 1575, 495);
    Command2 = new QPushButton(QStringLiteral("Remind me later"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 5520, 720, 1575, 495);
    setTabOrder(Command1, Command2);

    Label1 = new QLabel(QStringLiteral("It is strongly recommended that you back up your data on a "
                                       "regular basis."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label1->setWordWrap(true);
    place(Label1, 1320, 120, 4095, 495);
    Label2 = new QLabel(QStringLiteral("Do u want to back up now?"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(bold);
    place(Label2, 1320, 720, 4095, 375);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    place(Image1, 0, 120, 1095, 1095);
    Image1->setScaledContents(true);
    // The icon's pixmap is taken at the size that place has just given Image1, so place must come
    // first.
    Image1->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(Image1->size()));

    connect(Command1, &QPushButton::clicked, this, &backupmessage::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &backupmessage::Command2_Click);
}

void backupmessage::Form_Load()
{
    const QRect main = mainTwips();
    const QRect own = geometryTwips();
    // Only width and height of the main window are used: for a main window 12000 wide, x = 6000 -
    // 3607 = 2393.
    moveTwips(main.width() / 2 - own.width() / 2, main.height() / 2 - own.height() / 2);
}

void backupmessage::restartCount()
{
    session().BackupCount = 0;
    // With no main window instance, only the count is reset.
    if (mdifrmzevra *main = mdifrmzevra::instance()) {
        if (main->tmrbckup.isActive()) {
            main->tmrbckup.stop();
            main->tmrbckup.start();
        }
    }
}

void backupmessage::Command1_Click()
{
    // The backup window is shown before this form unloads.
    platform::Forms::show<frmbackup>();
    unloadForm();
}

void backupmessage::Command2_Click()
{
    unloadForm();
}

bool backupmessage::Form_QueryUnload()
{
    restartCount();
    return false;
}

/*
 * Edits the room's port in a small dialog: Form_Load shows the stored Telecommodule::lngPort, OK
 * parses the typed text and writes it back only when it is accepted, and Cancel or Escape closes
 * the dialog without changing the port.
 */
#include "telecon/frmports.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "telecon/telecommodule.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

using platform::place;

frmPorts::frmPorts(QWidget *parent)
    : Form(parent ? parent : static_cast<QWidget *>(platform::Forms::mainWindow()))
{
    setObjectName(QStringLiteral("frmPorts"));
    setWindowTitle(QStringLiteral("Ports"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFamilies(ShowActiveWindow | ResetIdleOnKeyPress);
    setClientSizeTwips(4920, 1455);

    Label1 = new QLabel(QStringLiteral("Port for Establishing Connections:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 120, 180, 3375, 255);
    txtPort = new QLineEdit(this);
    txtPort->setObjectName(QStringLiteral("txtPort"));
    place(txtPort, 3540, 135, 1260, 315);
    Label1->setBuddy(txtPort);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    place(cmdOK, 2145, 780, 1215, 435);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    place(cmdCancel, 3585, 780, 1215, 435);

    connect(cmdOK, &QPushButton::clicked, this, &frmPorts::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPorts::cmdCancel_Click);
}

void frmPorts::Form_Load()
{
    txtPort->setText(QString::number(Telecommodule::lngPort));
}

void frmPorts::cmdOK_Click()
{
    // A result of 0 means portFromText rejected the text; the dialog then stays open with the text
    // selected for retyping.
    const qint32 port = Telecommodule::portFromText(txtPort->text());
    if (port == 0) {
        platform::msgBox(QStringLiteral("Please enter a port number from 1 to 65535."),
                         QMessageBox::Ok, platform::Icon::Warning);
        txtPort->setFocus();
        txtPort->selectAll();
        return;
    }
    // Only stored here; the room reads it on its next Host or Connect.
    Telecommodule::lngPort = port;
    unloadForm();
}

void frmPorts::cmdCancel_Click()
{
    unloadForm();
}

void frmPorts::keyPressEvent(QKeyEvent *e)
{
    // Only a bare Escape cancels, by clicking Cancel so the same slot runs; Escape with a modifier
    // and all other keys go on to Form's own handling.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        cmdCancel->click();
        return;
    }
    Form::keyPressEvent(e);
}

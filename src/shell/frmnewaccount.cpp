/*
 * Collects an id, a name, a type and a password typed twice for the first account, checks them,
 * hashes the password and stores the account, then opens the log-in window and closes.
 * cmdcreate_Click does the work. m_created records success, so Form_QueryUnload, which runs when
 * the window closes, ends the program only when no account was made.
 */
#include "shell/frmnewaccount.h"
#include "services/servicetables.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "services/mainmodule.h"
#include "services/passwordhash.h"
#include "shell/frmlogin.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using platform::place;

frmnewaccount::frmnewaccount(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmnewaccount"));
    setWindowTitle(QStringLiteral("Create Account"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setClientSizeTwips(5535, 3960);

    auto *intro = new QLabel(QStringLiteral("No account exists yet. Create the account that will "
                                            "log in to zevra."),
                             this);
    intro->setWordWrap(true);
    place(intro, 240, 120, 5055, 495);

    // Each row puts its caption at the left, 30 twips below the box's top, and makes the caption
    // the box's buddy, so the caption's & key moves focus into the box.
    const auto row = [this](const QString &caption, QWidget *box, int top) {
        auto *label = new QLabel(caption, this);
        place(label, 240, top + 30, 1800, 285);
        label->setBuddy(box);
        place(box, 2160, top, 3135, 345);
    };
    txtuserid = new QLineEdit(this);
    txtuserid->setObjectName(QStringLiteral("txtuserid"));
    row(QStringLiteral("User &ID:"), txtuserid, 720);
    txtusername = new QLineEdit(this);
    txtusername->setObjectName(QStringLiteral("txtusername"));
    row(QStringLiteral("User &Name:"), txtusername, 1200);
    cmbusertype = new QComboBox(this);
    cmbusertype->setObjectName(QStringLiteral("cmbusertype"));
    cmbusertype->addItems({QStringLiteral("Administrator"), QStringLiteral("Physician"),
                           QStringLiteral("Record Officer"), QStringLiteral("Operator"),
                           QStringLiteral("Nurse"), QStringLiteral("Other")});
    row(QStringLiteral("User &Type:"), cmbusertype, 1680);
    txtpassword = new QLineEdit(this);
    txtpassword->setObjectName(QStringLiteral("txtpassword"));
    txtpassword->setEchoMode(QLineEdit::Password);
    row(QStringLiteral("&Password:"), txtpassword, 2160);
    txtconfirm = new QLineEdit(this);
    txtconfirm->setObjectName(QStringLiteral("txtconfirm"));
    txtconfirm->setEchoMode(QLineEdit::Password);
    row(QStringLiteral("&Confirm Password:"), txtconfirm, 2640);

    cmdcreate = new QPushButton(QStringLiteral("C&reate"), this);
    cmdcreate->setObjectName(QStringLiteral("cmdcreate"));
    cmdcreate->setDefault(true);
    place(cmdcreate, 4020, 3240, 1275, 390);
    connect(cmdcreate, &QPushButton::clicked, this, &frmnewaccount::cmdcreate_Click);
}

void frmnewaccount::Form_Load()
{
    // Centres the window on the free area of the primary screen; with no screen the window stays
    // where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmnewaccount::cmdcreate_Click()
{
    // Both fields are needed. Focus goes to the id box when it is empty, otherwise to the name
    // box.
    if (txtuserid->text().isEmpty() || txtusername->text().isEmpty()) {
        platform::msgBox(QStringLiteral("Please enter the user id and the user name"),
                         QMessageBox::Ok, platform::Icon::Warning);
        (txtuserid->text().isEmpty() ? txtuserid : txtusername)->setFocus();
        return;
    }
    passwordhash::Secret password = passwordhash::Secret::take(txtpassword);
    passwordhash::Secret confirm = passwordhash::Secret::take(txtconfirm);
    // Every refusal wipes both secrets before telling the user, then returns focus to the first
    // password box.
    const auto retry = [&](const char *message) {
        password.wipe();
        confirm.wipe();
        platform::msgBox(QString::fromUtf8(message), QMessageBox::Ok, platform::Icon::Warning);
        txtpassword->setFocus();
    };
    // Five characters are refused and six pass. Length is checked before the match, so a short
    // pair is reported as too short even when both entries agree.
    if (password.length() < 6) {
        retry("minimum 6 character required");
        return;
    }
    if (password != confirm) {
        retry("The two passwords do not match");
        return;
    }
    // The secrets are wiped as soon as the hash exists. An empty hash is reported as a failure and
    // nothing is stored.
    const QString hashed = passwordhash::hash(password);
    password.wipe();
    confirm.wipe();
    if (hashed.isEmpty()) {
        mainmodule::ReportError(
            RuntimeError(err::DatabaseFailure, QStringLiteral("the password could not be hashed")));
        return;
    }
    try {
        // A second program may have created the account meanwhile: never overwrite one.
        if (servicetables::readAccount()) {
            platform::msgBox(QStringLiteral("An account already exists."), QMessageBox::Ok,
                             platform::Icon::Information);
        } else {
            servicetables::writeAccount(
                {txtuserid->text(), txtusername->text(), cmbusertype->currentText(), hashed});
        }
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Either path leaves an account in place, the one just written or the one found, so the window
    // counts as done and opens the log-in window. m_created is set before unloadForm so that this
    // close does not end the program.
    m_created = true;
    platform::Forms::show<frmLogin>();
    unloadForm();
}

// Returns false, which lets the window close. Closing before an account exists, by any route, ends
// the program.
bool frmnewaccount::Form_QueryUnload()
{
    // Without an account there is nothing to log in to.
    if (!m_created)
        platform::endProgram();
    return false;
}

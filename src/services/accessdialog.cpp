/*
 * Four re-authentication dialogs share this one class, told apart by a row of Settings. OK checks
 * the typed name and password against the session's verified log-in while the window shows that it
 * is checking. It then ends in one of three outcomes: passed, lockedOut after repeated failures,
 * or cancelled. Each outcome writes an audit row, stores its result through Settings::succeeded
 * and closes the window through finish, whose m_finished flag blocks any later outcome.
 * interruptAll closes open dialogs when the session locks, so that askModal shows them again.
 */
#include "services/accessdialog.h"

#include "platform/msgbox.h"
#include "platform/twips.h"
#include "services/frmaccess.h"
#include "services/frmaccessdel.h"
#include "services/frmaccessuser.h"
#include "services/frmuseraccess.h"
#include "services/mainmodule.h"
#include "services/passwordhash.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <limits>

using platform::place;

const AccessDialog::Settings &AccessDialog::settingsOf(Guard guard)
{
    // What tells the four dialogs apart: caption, place and the texts and users of their rows.
    static const Settings table[] = {
        {"frmaccess", "Authentication", false, "Patient Entry Edited",
         "Invalid Access During Patient Entry Editing",
         "Invalid Access During Patient Entry Editing", false, &frmaccess::LoginSucceeded},
        {"frmaccessdel", "Authentication ", true, "Patient Record Deteted",
         "Invalid Access During Deleting Patient Record",
         "Invalid Access During Deleting Patient Record", true, &frmaccessdel::LoginSucceeded},
        {"frmaccessuser", "Login", true, "User Control Accessed",
         "Invalid Access During User Control Access", "Invalid Access During User Control Access",
         false, &frmaccessuser::LoginSucceeded},
        {"frmuseraccess", "Login", true, "Logfile deleted", "Invalid attemp to delete logfile",
         "Invalid attemp to delete logfile", false, &frmuseraccess::LoginSucceeded},
    };
    // The rows follow the order of Guard, so int(guard) picks the matching row: DeletePatient is 1
    // and gets the centred dialog whose Cancel row names the typed name.
    return table[int(guard)];
}

AccessDialog::AccessDialog(const Settings &settings, QWidget *parent)
    : Form(parent), m_settings(settings)
{
    setObjectName(QString::fromLatin1(settings.name));
    setWindowTitle(QString::fromLatin1(settings.caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setClientSizeTwips(3750, 1545);
    setFamilies(ShowActiveWindow | ResetIdleTimer);

    lblLabels[0] = new QLabel(QStringLiteral("&User Name:"), this);
    lblLabels[0]->setObjectName(QStringLiteral("lblLabels(0)"));
    place(lblLabels[0], 105, 150, 1080, 270);
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    place(txtUserName, 1290, 135, 2325, 345);
    lblLabels[0]->setBuddy(txtUserName);

    lblLabels[1] = new QLabel(QStringLiteral("&Password:"), this);
    lblLabels[1]->setObjectName(QStringLiteral("lblLabels(1)"));
    place(lblLabels[1], 105, 540, 1080, 270);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    place(txtPassword, 1290, 525, 2325, 345);
    lblLabels[1]->setBuddy(txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    place(cmdOK, 495, 1020, 1140, 390);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    place(cmdCancel, 2100, 1020, 1140, 390);
    lblChecking = new QLabel(QStringLiteral("Checking..."), this);
    lblChecking->setObjectName(QStringLiteral("lblChecking"));
    lblChecking->setAlignment(Qt::AlignCenter);
    // lblChecking takes exactly OK's place and starts hidden; checkSession swaps the two while a
    // check runs.
    place(lblChecking, 495, 1020, 1140, 390);
    lblChecking->hide();

    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &AccessDialog::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &AccessDialog::cmdCancel_Click);
}

void AccessDialog::placeOnScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    if (m_settings.centred) {
        move(avail.center() - rect().center());
        return;
    }
    // The client area at its fixed place, kept on a screen smaller than the design's.
    QPoint at(platform::px(8580), platform::px(6600));
    // qMax keeps the upper bound at or above the lower one on a screen smaller than the dialog;
    // otherwise the position is clamped into the available area. With available x from 0 to 1023
    // and a dialog 300 wide the bound is 723, so a design x of 800 lands at 723.
    at.setX(qBound(avail.left(), at.x(), qMax(avail.left(), avail.right() - width())));
    at.setY(qBound(avail.top(), at.y(), qMax(avail.top(), avail.bottom() - height())));
    setGeometry(QRect(at, size()));
}

// LoginSucceeded outlives the dialog, so each load resets it before anything else; a true left
// from an earlier pass can never answer for this one.
void AccessDialog::Form_Load()
{
    *m_settings.succeeded = false;
    placeOnScreen();
}

void AccessDialog::showEvent(QShowEvent *e)
{
    Form::showEvent(e);
    txtUserName->setFocus(Qt::OtherFocusReason);
}

void AccessDialog::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Keys click the buttons instead of calling the slots, so they meet the same guards as the
        // mouse and are not passed on.
        cmdOK->click();
        return;
    case Qt::Key_Escape:
        cmdCancel->click();
        return;
    default:
        Form::keyPressEvent(e);
    }
}

namespace {
// Without a verified session nothing passes, nor another name than the one typed at log-in.
bool mayPass(const QString &user)
{
    const Session &s = session();
    return !s.EnteredPassword.isEmpty() && user == s.EnteredUser;
}
} // namespace

bool AccessDialog::matchesSession(const QString &user, const passwordhash::Secret &password)
{
    return mayPass(user) && passwordhash::verify(session().EnteredPassword, password);
}

bool AccessDialog::checkSession(const QString &user, passwordhash::Secret password)
{
    if (!mayPass(user))
        return false;
    // While a check runs, OK is hidden and both boxes are locked; m_checking makes cmdOK_Click
    // ignore a second OK or Enter meanwhile.
    const auto showChecking = [this](bool checking) {
        m_checking = checking;
        cmdOK->setVisible(!checking);
        lblChecking->setVisible(checking);
        txtUserName->setEnabled(!checking);
        txtPassword->setEnabled(!checking);
    };
    showChecking(true);
    // The hash is checked off the window's thread while this one keeps handling events, so Cancel,
    // the close box or the session lock can close the dialog before match is known.
    const bool match =
        passwordhash::checkAnswering(session().EnteredPassword, std::move(password), false).match;
    // Cancelled, closed, or closed by the session lock, while it checked.
    if (wasClosed())
        return false;
    showChecking(false);
    return match;
}

bool AccessDialog::matchesSession(const QString &user, const QString &password)
{
    return matchesSession(user, passwordhash::Secret::fromText(password));
}

bool AccessDialog::countFailure()
{
    Session &s = session();
    // The counter lives in the session, shared by all four dialogs and not reset here. It stops at
    // the qint16 maximum instead of wrapping to a negative value below 3.
    if (s.FailedAttempts < std::numeric_limits<qint16>::max())
        s.FailedAttempts = qint16(s.FailedAttempts + 1);
    // From the third failure on every failure locks out; counting "exactly three" would let every
    // later guess through unchecked.
    return s.FailedAttempts >= 3;
}

QString AccessDialog::unauthorisedText()
{
    const QDateTime when = platform::now();
    // The trailing CRLF ends the first line, so the text lockedOut appends stands on a line of its
    // own.
    return QStringLiteral("unauthorised access on ") + platform::shortDate(when.date()) +
           QStringLiteral(" at ") + platform::longTime(when.time()) + QStringLiteral("\r\n");
}

void AccessDialog::cmdOK_Click()
{
    // m_finished ignores OK after an outcome; m_checking ignores it during a check, when events
    // still arrive.
    if (m_finished || m_checking)
        return;
    Session &s = session();
    // The typed name is stored before the check, so a later Cancel can name it where
    // cancelByTypedName is set.
    s.AccessUser = txtUserName->text();
    const bool good = checkSession(s.AccessUser, passwordhash::Secret::take(txtPassword));
    // A dialog closed during the check has had its outcome set by the closing path; counting a
    // failure or showing a message would act for a window already gone.
    if (wasClosed())
        return;
    if (good) {
        passed();
        return;
    }
    if (countFailure()) {
        lockedOut();
        return;
    }
    // Below the lock-out threshold the user is told, the password box is emptied and the name kept
    // for another try.
    platform::msgBox(QStringLiteral("Invalid Password, try again!"), QMessageBox::Ok,
                     platform::Icon::None, QStringLiteral("Login"));
    txtPassword->clear();
    txtPassword->setFocus(Qt::OtherFocusReason);
}

void AccessDialog::cmdCancel_Click()
{
    if (m_finished)
        return;
    cancelled();
}

void AccessDialog::passed()
{
    try {
        mainmodule::AppendAuditRow(session().StoredUser, QString::fromLatin1(m_settings.passEvent));
    } catch (const RuntimeError &e) {
        // A pass that leaves no trace is no pass.
        *m_settings.succeeded = false;
        // finish runs before ReportError, so the dialog is already closed with LoginSucceeded
        // false while the error is shown.
        finish();
        mainmodule::ReportError(e);
        return;
    }
    *m_settings.succeeded = true;
    finish();
}

void AccessDialog::lockedOut()
{
    platform::msgBox(unauthorisedText() + QStringLiteral("Closing patient record "),
                     QMessageBox::Ok, platform::Icon::Critical);
    try {
        mainmodule::AppendAuditRow(session().StoredUser, QString::fromLatin1(m_settings.failEvent));
    } catch (const RuntimeError &) {
        // The operation is refused whether or not the row could be written.
    }
    *m_settings.succeeded = false;
    finish();
    // The open patient record goes out of sight; the patient window may not exist at all.
    for (QWidget *w : services::shell().lockOutWindows()) {
        if (auto *f = qobject_cast<platform::Form *>(w))
            f->frame()->hide();
        else
            w->hide();
    }
}

void AccessDialog::cancelled()
{
    *m_settings.succeeded = false;
    const Session &s = session();
    const QString user = m_settings.cancelByTypedName ? s.AccessUser : s.StoredUser;
    try {
        mainmodule::AppendAuditRow(user, QString::fromLatin1(m_settings.cancelEvent));
    } catch (const RuntimeError &e) {
        finish();
        mainmodule::ReportError(e);
        return;
    }
    finish();
}

void AccessDialog::finish()
{
    // m_finished is set before the unload, so that Form_QueryUnload, if the unload reaches it,
    // leaves LoginSucceeded as the outcome wrote it.
    m_finished = true;
    unloadForm();
}

bool AccessDialog::Form_QueryUnload()
{
    // The close box: no row, no pass.
    if (!m_finished) {
        m_finished = true;
        *m_settings.succeeded = false;
    }
    return false;
}

void AccessDialog::interruptAll(const AccessDialog *except)
{
    for (platform::Form *f : platform::Forms::all()) {
        auto *d = qobject_cast<AccessDialog *>(f);
        if (!d || d == except || d->m_finished)
            continue;
        // The flag belongs to askModal's loop: set, it makes that loop load and show the dialog
        // again once showModal returns. It is null for a dialog not shown through askModal.
        if (d->m_interrupted)
            *d->m_interrupted = true;
        d->finish();
        *d->m_settings.succeeded = false;
    }
}

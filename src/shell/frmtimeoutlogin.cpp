#include "shell/frmtimeoutlogin.h"

#include "platform/msgbox.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "services/shellservices.h"
#include "shell/mdifrmzevra.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
const AccessDialog::Settings TimeOut = {"frmtimeoutlogin",
                                        "Time Out",
                                        true,
                                        "Time Out Login",
                                        "False Login After Time Out",
                                        "False Login After Time Out",
                                        true,
                                        &frmtimeoutlogin::LoginSucceeded};
} // namespace

frmtimeoutlogin::frmtimeoutlogin(QWidget *parent) : AccessDialog(TimeOut, parent)
{
    // Only keys count as activity here.
    setFamilies(ShowActiveWindow | ResetIdleOnKeyPress);
    txtUserName->setReadOnly(true);
    QPalette p = txtUserName->palette();
    p.setColor(QPalette::Base, QColor(192, 192, 255));
    txtUserName->setPalette(p);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, txtUserName);
}

void frmtimeoutlogin::lockAndAsk()
{
    if (platform::Forms::loaded<frmtimeoutlogin>())
        return;
    platform::Forms::load<frmtimeoutlogin>()->showModal();
}

bool frmtimeoutlogin::locked()
{
    return platform::Forms::loaded<frmtimeoutlogin>() != nullptr;
}

void frmtimeoutlogin::Form_Load()
{
    AccessDialog::Form_Load();
    if (mdifrmzevra *main = mdifrmzevra::instance())
        main->tmrbckup.stop();
    lockSession();
    txtUserName->setText(session().EnteredUser);
}

void frmtimeoutlogin::showEvent(QShowEvent *e)
{
    AccessDialog::showEvent(e);
    txtPassword->setFocus(Qt::OtherFocusReason);
}

void frmtimeoutlogin::lockSession()
{
    // A re-authentication waiting under the lock is asked again afterwards.
    AccessDialog::interruptAll(this);
    if (mdifrmzevra *main = mdifrmzevra::instance()) {
        if (main->isVisible()) {
            m_hidden.append(main);
            main->hide();
        }
    }
    // Free windows do not go with the main window: hide them one by one.
    for (platform::Form *f : platform::Forms::all()) {
        if (f == this || f->kind() != Kind::Free || !f->isVisible())
            continue;
        m_hidden.append(f);
        f->hide();
    }
    emit services::shell().sessionLocked();
}

void frmtimeoutlogin::unlockSession()
{
    const auto hidden = std::exchange(m_hidden, {});
    for (const QPointer<QWidget> &w : hidden)
        if (w)
            w->show();
    if (mdifrmzevra *main = mdifrmzevra::instance()) {
        main->raise();
        main->activateWindow();
    }
}

void frmtimeoutlogin::passed()
{
    Session &s = session();
    if (mdifrmzevra *main = mdifrmzevra::instance())
        main->tmrbckup.start();
    try {
        mainmodule::AppendAuditRow(s.StoredUser, QStringLiteral("Time Out Login"));
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        if (platform::programEnded())
            return;
    }
    LoginSucceeded = true;
    // Back to counting from nothing, so the dialog does not return at the next tick.
    s.IdleCount = 0;
    finish();
    unlockSession();
}

void frmtimeoutlogin::lockedOut()
{
    platform::msgBox(unauthorisedText(), QMessageBox::Ok, platform::Icon::Critical);
    try {
        mainmodule::AppendAuditRow(session().StoredUser,
                                   QStringLiteral("False Login After Time Out"));
    } catch (const RuntimeError &) {
        // The program ends whether or not the row could be written.
    }
    finish();
    platform::endProgram();
}

void frmtimeoutlogin::cancelled()
{
    LoginSucceeded = false;
    try {
        mainmodule::AppendAuditRow(session().AccessUser,
                                   QStringLiteral("False Login After Time Out"));
    } catch (const RuntimeError &) {
        // Logging off goes on whether or not the row could be written.
    }
    finish();
    // Closing the main window writes "logout" and ends the program.
    if (mdifrmzevra *main = mdifrmzevra::instance())
        main->close();
    else
        platform::endProgram();
}

bool frmtimeoutlogin::Form_QueryUnload()
{
    // The close box is Cancel: the session must not stay locked without a way back.
    if (!finished())
        cancelled();
    return false;
}

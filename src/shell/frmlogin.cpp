#include "shell/frmlogin.h"
#include "services/servicetables.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "services/mainmodule.h"
#include "services/passwordhash.h"
#include "services/session.h"
#include "shell/frmloading.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using platform::place;

namespace {
void plainLook(QLineEdit *box)
{
    QFont f = box->font();
    f.setPointSize(8);
    box->setFont(f);
    QPalette p = box->palette();
    p.setColor(QPalette::Text, QApplication::palette().color(QPalette::WindowText));
    box->setPalette(p);
}
} // namespace

frmLogin::frmLogin(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setClientSizeTwips(4935, 2415);

    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("imgBanner"));
    banner->setAutoFillBackground(true);
    QPalette bp = banner->palette();
    bp.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x79));
    bp.setColor(QPalette::WindowText, Qt::white);
    banner->setPalette(bp);
    banner->setText(QStringLiteral("  zevra"));
    banner->setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    place(banner, 0, 0, 4935, 615);

    auto *lblUser = new QLabel(QStringLiteral("&User Name:"), this);
    place(lblUser, 240, 855, 1200, 285);
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    place(txtUserName, 1560, 825, 3135, 345);
    lblUser->setBuddy(txtUserName);

    auto *lblPassword = new QLabel(QStringLiteral("&Password:"), this);
    place(lblPassword, 240, 1335, 1200, 285);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    place(txtPassword, 1560, 1305, 3135, 345);
    lblPassword->setBuddy(txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    place(cmdOK, 3420, 1860, 1275, 390);

    lblChecking = new QLabel(QStringLiteral("Checking the password..."), this);
    lblChecking->setObjectName(QStringLiteral("lblChecking"));
    place(lblChecking, 240, 1912, 3060, 285);
    lblChecking->hide();

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    whenFocused(txtUserName, [this] { txtUserName_GotFocus(); });
    whenFocused(txtPassword, [this] { txtPassword_GotFocus(); });
}

void frmLogin::Form_Load()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (!loadAccount())
        return;
    txtPassword->setEchoMode(QLineEdit::Normal);
    txtPassword->setText(QStringLiteral("password"));
    txtUserName->setText(QStringLiteral("enter user name"));
    plainLook(txtPassword);
    plainLook(txtUserName);
}

bool frmLogin::loadAccount()
{
    bool haveAccount = false;
    try {
        haveAccount = mainmodule::LoadUserCredentials();
    } catch (const RuntimeError &e) {
        // The database failed (a damaged file, a locked one): said with its cause, and no typed
        // password is compared with an account that could not be read.
        m_accountLoaded = false;
        mainmodule::ReportError(e);
        return false;
    }
    m_accountLoaded = true;
    if (!haveAccount) {
        platform::msgBox(QStringLiteral("No user account is stored in patientinfo.mdb. "
                                        "The program will now close."),
                         QMessageBox::Ok, platform::Icon::Critical);
        platform::endProgram();
        return false;
    }
    return true;
}

void frmLogin::showEvent(QShowEvent *e)
{
    Form::showEvent(e);
    // Start on OK, so both placeholders stay readable until a box is entered.
    cmdOK->setFocus(Qt::OtherFocusReason);
}

void frmLogin::txtUserName_GotFocus()
{
    txtUserName->clear();
    plainLook(txtUserName);
}

void frmLogin::txtPassword_GotFocus()
{
    txtPassword->clear();
    plainLook(txtPassword);
    txtPassword->setEchoMode(QLineEdit::Password);
}

void frmLogin::showChecking(bool checking)
{
    m_checking = checking;
    lblChecking->setVisible(checking);
    for (QWidget *w : std::initializer_list<QWidget *>{txtUserName, txtPassword, cmdOK})
        w->setEnabled(!checking);
    if (checking)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void frmLogin::cmdOK_Click()
{
    if (m_checking)
        return;
    Session &s = session();
    s.EnteredUser = txtUserName->text();
    // An account the database could not give is read again; a failure is reported with its
    // cause and is not a wrong password.
    if (!m_accountLoaded && !loadAccount())
        return;
    passwordhash::Secret typed = passwordhash::Secret::take(txtPassword);
    // A hash outside safe bounds is never run: it could take hours, or refuse the right password.
    // Nobody can log in to such an account; it is not a wrong password either.
    if (passwordhash::isDamaged(s.StoredPassword)) {
        typed.wipe();
        platform::msgBox(
            QStringLiteral("The user account stored in patientinfo.mdb is damaged: its password "
                           "cannot be checked, so nobody can log in. The file has been left as "
                           "it is.\n\nTo go on with your data, copy a backup's .zevra file over "
                           "patientinfo.mdb in the program folder:\n%1\nthen start the program "
                           "again.")
                .arg(QDir::toNativeSeparators(platform::programFolder())),
            QMessageBox::Ok, platform::Icon::Critical);
        platform::endProgram();
        return;
    }

    if (typed.length() < 6) {
        platform::msgBox(QStringLiteral("minimum 6 character required"));
        txtPassword->setFocus(Qt::OtherFocusReason);
        txtPassword_GotFocus();
        return;
    }

    passwordhash::Checked checked;
    if (s.EnteredUser == s.StoredUser) {
        // A clear-text value from an older database is replaced by its hash once, and a hash of
        // another cost (another version or setting) by one of the program's own.
        const bool rehash = !passwordhash::isHashed(s.StoredPassword) ||
                            passwordhash::needsRehash(s.StoredPassword);
        showChecking(true);
        checked = passwordhash::checkAnswering(s.StoredPassword, std::move(typed), rehash);
        // Closed meanwhile: the program ended with the window.
        if (wasClosed())
            return;
        showChecking(false);
    }
    if (checked.match) {
        try {
            if (!checked.rehashed.isEmpty()) {
                servicetables::writeAccountPassword(checked.rehashed);
                s.StoredPassword = checked.rehashed;
            }
        } catch (const RuntimeError &e) {
            mainmodule::ReportError(e);
            return;
        }
        s.EnteredPassword = s.StoredPassword;
        startSession();
        return;
    }

    s.FailedAttempts = qint16(s.FailedAttempts + 1);
    if (s.FailedAttempts >= 3) {
        const QDateTime when = platform::now();
        platform::msgBox(QStringLiteral("unauthorised access on ") +
                             platform::shortDate(when.date()) + QStringLiteral(" at ") +
                             platform::longTime(when.time()) + QStringLiteral("\r\n") +
                             QStringLiteral("software shutdown"),
                         QMessageBox::Ok, platform::Icon::Warning);
        try {
            mainmodule::AppendAuditRow(s.StoredUser, QStringLiteral("False Login"));
        } catch (const RuntimeError &) {
            // The program ends whether or not the row could be written.
        }
        platform::endProgram();
        return;
    }
    platform::msgBox(QStringLiteral("Invalid Password, try again!"), QMessageBox::Ok,
                     platform::Icon::None, QStringLiteral("Login"));
    txtPassword->clear();
    txtPassword->setFocus(Qt::OtherFocusReason);
}

bool frmLogin::startSession()
{
    Session &s = session();
    hide();
    // Painted at once, without running other pending events in the middle of this handler.
    if (QWidget *loading = platform::Forms::show<frmloading>())
        loading->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        mainmodule::FillWordLists();
        mainmodule::AppendAuditRow(s.StoredUser, QStringLiteral("login"));
        QApplication::restoreOverrideCursor();
        mdifrmzevra::showMain();
        return true;
    } catch (const RuntimeError &e) {
        QApplication::restoreOverrideCursor();
        // The session did not start: back to the log-in window.
        platform::Forms::unload<frmloading>();
        mainmodule::ReportError(e);
        if (!platform::programEnded()) {
            showForm();
            txtPassword->clear();
        }
        return false;
    }
}

bool frmLogin::Form_QueryUnload()
{
    try {
        mainmodule::AppendAuditRow(session().StoredUser, QStringLiteral("Login Canceled"));
    } catch (const RuntimeError &) {
        // Closing ends the program even when the row cannot be written.
    }
    platform::endProgram();
    return false;
}

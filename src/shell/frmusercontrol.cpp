/*
 * Builds the account window, which shows the one stored account and replaces it. The window only
 * works when opened through openAfterAccess. That call runs the re-authentication, unloads any
 * open copy that lacks access, and holds g_accessGranted true just around the show. Form_Load
 * moves that flag into m_granted, and a window without it keeps Frame2 and Save disabled and its
 * boxes empty. With access, Form_Load fills the read-only boxes from the stored account.
 * cmdsavesetting_Click checks the typed values, hashes the password, writes the account, and moves
 * the running session onto it.
 */
#include "shell/frmusercontrol.h"
#include "services/servicetables.h"

#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "services/frmaccessuser.h"
#include "services/mainmodule.h"
#include "services/passwordhash.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

using platform::control;

namespace {
// Set by the re-authentication just before the window loads; the load takes it.
bool g_accessGranted = false;
} // namespace

frmusercontrol::frmusercontrol(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmusercontrol"));
    setWindowTitle(QStringLiteral("User Control"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setClientSizeTwips(5520, 5535);

    // The labels reach to their boxes: the platform's font is wider than the design's.
    Frame1 = control<QGroupBox>(this, "Frame1", "Account Settings", 120, 0, 5295, 1935);
    Label3 = control<QLabel>(Frame1, "Label3", "User ID :", 120, 360, 1560, 255);
    txtuserid = control<QLineEdit>(Frame1, "txtuserid", 1680, 360, 3495, 375);
    Label1 = control<QLabel>(Frame1, "Label1", "User Name :", 120, 840, 1560, 375);
    txtUserName = control<QLineEdit>(Frame1, "txtUserName", 1680, 840, 3495, 375);
    Label7 = control<QLabel>(Frame1, "Label7", "User Type :", 120, 1320, 1560, 375);
    txtusertype = control<QLineEdit>(Frame1, "txtusertype", 1680, 1320, 3495, 375);
    // The three top boxes only display the stored account, so they are read-only, skipped by focus
    // and Tab, and tinted apart from the editable boxes.
    for (QLineEdit *view : {txtuserid, txtUserName, txtusertype}) {
        view->setReadOnly(true);
        view->setFocusPolicy(Qt::NoFocus);
        QPalette p = view->palette();
        p.setColor(QPalette::Base, QColor(191, 205, 219)); // the inactive title bar's colour
        view->setPalette(p);
    }

    Frame2 = control<QGroupBox>(this, "Frame2", "Change Settings", 120, 2040, 5295, 3375);
    Label8 = control<QLabel>(Frame2, "Label8", "Change User ID :", 120, 360, 1560, 255);
    txtcuserid = control<QLineEdit>(Frame2, "txtcuserid", 1680, 240, 3495, 375);
    Label2 = control<QLabel>(Frame2, "Label2", "Change User Name :", 120, 690, 1560, 480);
    txtcusername = control<QLineEdit>(Frame2, "txtcusername", 1680, 720, 3495, 375);
    Label9 = control<QLabel>(Frame2, "Label9", "Change User Type :", 120, 1230, 1560, 480);
    cmbusertype = control<QComboBox>(Frame2, "cmbusertype", 1680, 1320, 3495, 315);
    // Editable with NoInsert: a type that is not in the list can be typed and saved, but it is
    // never added to the list.
    cmbusertype->setEditable(true);
    cmbusertype->setInsertPolicy(QComboBox::NoInsert);
    Label5 = control<QLabel>(Frame2, "Label5", "New Password :", 120, 1920, 1560, 255);
    txtnewpassword = control<QLineEdit>(Frame2, "txtnewpassword", 1680, 1800, 3495, 375);
    txtnewpassword->setEchoMode(QLineEdit::Password);
    Label6 = control<QLabel>(Frame2, "Label6", "Re-type New  Password :", 120, 2250, 1560, 480);
    txtretypenewpassword =
        control<QLineEdit>(Frame2, "txtretypenewpassword", 1680, 2280, 3495, 375);
    txtretypenewpassword->setEchoMode(QLineEdit::Password);

    // Each box is known by its label, to screen readers as to the eye.
    Label3->setBuddy(txtuserid);
    Label1->setBuddy(txtUserName);
    Label7->setBuddy(txtusertype);
    Label8->setBuddy(txtcuserid);
    Label2->setBuddy(txtcusername);
    Label9->setBuddy(cmbusertype);
    Label5->setBuddy(txtnewpassword);
    Label6->setBuddy(txtretypenewpassword);
    // These three captions are laid out 480 twips high, two lines, so they wrap instead of being
    // cut off.
    for (QLabel *two : {Label2, Label9, Label6})
        two->setWordWrap(true);

    cmdsavesetting =
        control<QPushButton>(Frame2, "cmdsavesetting", "Save Settings", 1920, 2760, 1575, 495);
    Command2 = control<QPushButton>(Frame2, "Command2", "Close", 3600, 2760, 1575, 495);

    // Tab runs through the editable boxes in screen order and ends on Close; the read-only boxes
    // were already taken out of focus.
    setTabOrder(txtcuserid, txtcusername);
    setTabOrder(txtcusername, cmbusertype);
    setTabOrder(cmbusertype, txtnewpassword);
    setTabOrder(txtnewpassword, txtretypenewpassword);
    setTabOrder(txtretypenewpassword, cmdsavesetting);
    setTabOrder(cmdsavesetting, Command2);

    connect(cmdsavesetting, &QPushButton::clicked, this, &frmusercontrol::cmdsavesetting_Click);
    connect(Command2, &QPushButton::clicked, this, &frmusercontrol::Command2_Click);
}

bool frmusercontrol::openAfterAccess()
{
    // A failed or cancelled re-authentication returns false, and the window is neither loaded nor
    // shown.
    if (!frmaccessuser::ask())
        return false;
    // An open copy that was loaded without access is unloaded so it does not stay in its locked
    // state; a copy that was granted is left open.
    if (frmusercontrol *open = platform::Forms::loaded<frmusercontrol>(); open && !open->m_granted)
        open->unloadForm();
    // The flag is true only for the length of the show call. Clearing it afterwards stops a later
    // load by another path from finding it set, whether or not this show ran Form_Load.
    g_accessGranted = true;
    platform::Forms::show<frmusercontrol>();
    g_accessGranted = false;
    return true;
}

void frmusercontrol::Form_Load()
{
    // Loaded any other way than through the re-authentication, the window stays empty and
    // cannot save.
    m_granted = std::exchange(g_accessGranted, false);
    cmdsavesetting->setEnabled(m_granted);
    Frame2->setEnabled(m_granted);

    setFixedFrame();
    placeFromMain(3060, 0);

    // The list is filled on each load, and Administrator is selected as the starting entry.
    cmbusertype->addItems({QStringLiteral("Administrator"), QStringLiteral("Physician"),
                           QStringLiteral("Record Officer"), QStringLiteral("Operator"),
                           QStringLiteral("Nurse"), QStringLiteral("Other")});
    cmbusertype->setCurrentIndex(0);
    // Without access the account is never read, so the top boxes stay empty.
    if (!m_granted)
        return;
    try {
        // The stored password is never shown.
        if (const auto account = servicetables::readAccount()) {
            txtuserid->setText(account->userid);
            txtUserName->setText(account->username);
            txtusertype->setText(account->usertype);
        }
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void frmusercontrol::cmdsavesetting_Click()
{
    // Save also refuses here when access is missing, not only through the disabled button.
    if (!m_granted)
        return;
    // An incomplete form keeps the typed passwords in their boxes; a mismatch or the hash
    // clears them.
    passwordhash::Secret password = passwordhash::Secret::fromText(txtnewpassword->text());
    // The typed passwords are held as Secrets, and each return path below wipes them.
    passwordhash::Secret retyped = passwordhash::Secret::fromText(txtretypenewpassword->text());
    const auto clearPasswords = [&] {
        password.wipe();
        retyped.wipe();
        txtnewpassword->clear();
        txtretypenewpassword->clear();
    };

    // Compared before the empty check, so two empty boxes count as equal and reach the fill-in
    // message. For example, "abc123" against "abc124" clears both boxes and asks again.
    if (password != retyped) {
        clearPasswords();
        platform::msgBox(QStringLiteral("re-enter password"), QMessageBox::Ok,
                         platform::Icon::Warning);
        txtnewpassword->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The combo's current text is what counts, so a typed type passes. After a successful save the
    // text is blank, so this check fails until a type is chosen.
    if (txtcuserid->text().isEmpty() || txtcusername->text().isEmpty() || password.isEmpty() ||
        retyped.isEmpty() || cmbusertype->currentText().isEmpty()) {
        // Only the Secret copies are wiped here; the boxes keep their text so the form can be
        // finished.
        password.wipe();
        retyped.wipe();
        platform::msgBox(QStringLiteral("Please Fill all the information correctly"),
                         QMessageBox::Ok, platform::Icon::Warning);
        txtcuserid->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The log-in refuses shorter passwords: storing one would lock the account out for good.
    if (password.length() < 6) {
        clearPasswords();
        platform::msgBox(QStringLiteral("minimum 6 character required"), QMessageBox::Ok,
                         platform::Icon::Warning);
        txtnewpassword->setFocus(Qt::OtherFocusReason);
        return;
    }

    const QString hashed = passwordhash::hash(password);
    // Copies and boxes are cleared straight after hashing, before the result is checked, so no
    // later path leaves the typed password in a box.
    clearPasswords();
    // An empty hash counts as a failure: nothing is written and the session keeps its old
    // password.
    if (hashed.isEmpty()) {
        mainmodule::ReportError(
            RuntimeError(err::DatabaseFailure, QStringLiteral("the password could not be hashed")));
        return;
    }
    // All four values replace the stored ones together; the id and name are taken exactly as
    // typed.
    const servicetables::Account account{txtcuserid->text(), txtcusername->text(),
                                         cmbusertype->currentText(), hashed};
    try {
        servicetables::writeAccount(account);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }

    // The running session follows the account at once: the old password stops passing the
    // re-authentication and the time-out log-in.
    Session &s = session();
    // The stored and entered pairs both get the new name and hash, so the two stay equal for the
    // later re-authentication checks.
    s.StoredUser = account.username;
    s.StoredPassword = hashed;
    s.EnteredUser = account.username;
    s.EnteredPassword = hashed;
    if (mdifrmzevra *main = mdifrmzevra::instance())
        main->setPanelText(1, QStringLiteral("User : ") + s.EnteredUser);

    platform::msgBox(QStringLiteral("Settings successfully updated"), QMessageBox::Ok,
                     platform::Icon::Information);
    // After a save, the change boxes are emptied and the combo is left with no selection and no
    // text.
    txtcuserid->clear();
    txtcusername->clear();
    cmbusertype->setCurrentIndex(-1);
    cmbusertype->setEditText(QString());
}

void frmusercontrol::Command2_Click()
{
    unloadForm();
}

/*
 * Holds the session's option controls and applies each change at once to the Session object and
 * the main window's timers. The log-off list sets the idle limit and the timeout timer. The
 * Show/Hide pair starts or stops the backup timer. Two buttons open the log viewer or empty the
 * log. Form_Load shows the stored choices, and this also re-applies them to the timers, because
 * checking an option runs its handler and the list's handler is called directly.
 */
#include "shell/frmoptions.h"

#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "services/database.h"
#include "services/frmuseraccess.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "shell/frmlogviewer.h"
#include "shell/mdifrmzevra.h"
#include "shell/shelltables.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

using platform::control;

namespace {
// The entries in list order. An entry's index is what the session stores as AutoLogoffIndex and
// what idleLimitOf takes.
const char *const Entries[] = {"2 Min.",  "5 Min.",  "10 Min.", "15 Min.",
                               "20 Min.", "25 Min.", "30 Min.", "Never"};
constexpr int NeverEntry = 7;

} // namespace

// Maps a list index to idle ticks. Index 2 ("10 Min.") gives 20 ticks of 30 seconds, which is 600
// seconds. Index 7 ("Never"), a negative index or one past the end gives 0.
int Frmoptions::idleLimitOf(int entry)
{
    static const int limits[] = {4, 10, 20, 30, 40, 50, 60};
    return entry >= 0 && entry < NeverEntry ? limits[entry] : 0;
}

Frmoptions::Frmoptions(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("Frmoptions"));
    setWindowTitle(QStringLiteral("Options"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setClientSizeTwips(6030, 3015);

    Frame1 = control<QGroupBox>(this, "Frame1", "Auto-Log Off Settings", 120, 120, 2775, 975);
    Cmbautologoff = control<QComboBox>(Frame1, "Cmbautologoff", 240, 360, 2295, 315);
    Cmbautologoff->setToolTip(QStringLiteral("Set auto log off time"));

    Frame2 = control<QGroupBox>(this, "Frame2", "Log File", 120, 1320, 2775, 1575);
    Command1 = control<QPushButton>(Frame2, "Command1", "&View Log File", 240, 360, 2295, 495);
    Command1->setToolTip(QStringLiteral("see log database"));
    Command2 = control<QPushButton>(Frame2, "Command2", "&Reset Log File", 240, 960, 2295, 495);
    Command2->setToolTip(QStringLiteral("Clear log database"));

    Frame3 = control<QGroupBox>(this, "Frame3", "Backup Message", 3120, 120, 2775, 975);
    Option1 = control<QRadioButton>(Frame3, "Option1", "Show", 240, 480, 1095, 255);
    Option2 = control<QRadioButton>(Frame3, "Option2", "Hide", 1680, 480, 855, 255);

    Frame4 = control<QGroupBox>(this, "Frame4", "User Behaviour Settings", 3120, 1320, 2775, 975);
    Option3 = control<QRadioButton>(Frame4, "Option3", "Turn On", 240, 360, 1215, 375);
    Option4 = control<QRadioButton>(Frame4, "Option4", "Turn Off", 1680, 360, 1035, 375);

    Command4 = control<QPushButton>(this, "Command4", "C&lose", 4560, 2400, 1335, 495);

    setTabOrder(Cmbautologoff, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Command4);
    setTabOrder(Command4, Option3);
    setTabOrder(Option3, Option4);

    // A choice applies however it is made: mouse, keys or an assistive tool. A choice from the
    // list applies even when it is the entry already shown.
    connect(Cmbautologoff, &QComboBox::activated, this, &Frmoptions::Cmbautologoff_Click);
    // A change of entry fires both signals, so the handler can run twice for one choice; it sets
    // the same values each time.
    connect(Cmbautologoff, &QComboBox::currentIndexChanged, this, &Frmoptions::Cmbautologoff_Click);
    // Only the button that becomes checked runs its handler; the button unchecked by the same
    // click does nothing.
    connect(Option1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(Option2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    connect(Command1, &QPushButton::clicked, this, &Frmoptions::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Frmoptions::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &Frmoptions::Command4_Click);
}

void Frmoptions::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060, 0);

    // Showing the current choices applies them again, as choosing them would: checking an
    // option runs its handler.
    const Session &s = session();
    (s.BackupReminderOn ? Option1 : Option2)->setChecked(true);
    Option3->setChecked(true);

    {
        // Filling the list passes its first entry, which must not apply on the way.
        const QSignalBlocker quiet(Cmbautologoff);
        for (const char *entry : Entries)
            Cmbautologoff->addItem(QString::fromLatin1(entry));
        // A stored index outside 0 to 7 is clamped: 9 shows and applies Never, and -1 shows 2 Min.
        Cmbautologoff->setCurrentIndex(qBound(0, int(s.AutoLogoffIndex), NeverEntry));
    }
    // Applies the shown entry once, after the blocker has gone out of scope.
    Cmbautologoff_Click();
}

void Frmoptions::Cmbautologoff_Click()
{
    Session &s = session();
    mdifrmzevra *main = mdifrmzevra::instance();
    const int entry = Cmbautologoff->currentIndex();
    // An empty list has no current index (-1), and nothing is changed then.
    if (entry < 0)
        return;
    // Never stops the timer and turns log-off off, but leaves IdleLimit and IdleCount as they
    // were.
    if (entry == NeverEntry) {
        if (main)
            main->tmrtimeout.stop();
        s.AutoLogoffOn = false;
        s.AutoLogoffIndex = qint16(entry);
        return;
    }
    s.AutoLogoffOn = true;
    // A timer that is already running is left alone, so its interval does not restart. The idle
    // count then starts again from zero against the new limit.
    if (main && !main->tmrtimeout.isActive())
        main->tmrtimeout.start();
    s.IdleCount = 0;
    s.IdleLimit = idleLimitOf(entry);
    s.AutoLogoffIndex = qint16(entry);
}

void Frmoptions::Option1_Click()
{
    mdifrmzevra *main = mdifrmzevra::instance();
    if (main && !main->tmrbckup.isActive())
        main->tmrbckup.start();
    session().BackupReminderOn = true;
}

void Frmoptions::Option2_Click()
{
    if (mdifrmzevra *main = mdifrmzevra::instance())
        main->tmrbckup.stop();
    session().BackupReminderOn = false;
}

void Frmoptions::Command1_Click()
{
    platform::Forms::show<frmlogviewer>();
}

void Frmoptions::Command2_Click()
{
    // Any open viewer is closed first, so no window keeps showing rows that the reset removes.
    platform::Forms::unload<frmlogviewer>();
    if (platform::msgBox(QStringLiteral("Are you sure you want to reset log data"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The reset needs a Yes and then a successful re-authentication. A No, or a failed check,
    // leaves the log as it is.
    if (!frmuseraccess::ask())
        return;
    // The re-authentication has closed; the reset runs under a wait cursor without letting
    // other handlers in.
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the block ends, whether the reset returns or throws.
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        shelltables::resetAuditLog(session().StoredUser);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    platform::msgBox(QStringLiteral("Log file has been reset"), QMessageBox::Ok,
                     platform::Icon::Information);
}

void Frmoptions::Command4_Click()
{
    unloadForm();
}

/*
 * Builds the program's main window and connects the rest of the program to it. The constructor
 * makes the MDI area, four status panels and the two 30-second timers. It registers the window
 * with Forms, routes every form's activation to panel 3 and its activity to the idle reset. It
 * also publishes a MainServices object through which other code reaches the panels, timers and
 * pop-up menus. showMain creates the single window and runs MDIForm_Load once; that load sets the
 * session's log-off and reminder defaults and opens the desktop windows. Closing asks about
 * unsaved work, writes the logout row and ends the program.
 */
#include "shell/mdifrmzevra.h"

#include "platform/form.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "services/shellservices.h"
#include "shell/frmloading.h"
#include "shell/frmquicklaunch.h"
#include "shell/frmquicktool.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>

namespace {
// Set by the constructor and cleared by the destructor; instance() returns it, so it is null
// before the window exists.
mdifrmzevra *g_main = nullptr;

// What the windows below the shell may ask of the main window.
class MainServices final : public services::ShellServices
{
public:
    // Holds a plain pointer only; the main window owns this object through m_services.
    explicit MainServices(mdifrmzevra *main) : m(main) {}
    void setPanelText(int number, const QString &text) override { m->setPanelText(number, text); }
    QString panelText(int number) const override
    {
        // An unknown panel number gives an empty text instead of failing.
        QLabel *p = m->panel(number);
        return p ? p->text() : QString();
    }
    void resetIdle() override { m->ResetIdleTimer(); }
    void setIdleTimerRunning(bool running) override { run(m->tmrtimeout, running); }
    bool idleTimerRunning() const override { return m->tmrtimeout.isActive(); }
    void setReminderTimerRunning(bool running) override { run(m->tmrbckup, running); }
    bool reminderTimerRunning() const override { return m->tmrbckup.isActive(); }
    // Both timers always take the same interval.
    void setTimerInterval(int milliseconds) override
    {
        m->tmrtimeout.setInterval(milliseconds);
        m->tmrbckup.setInterval(milliseconds);
    }
    void popupMenu(int number, const QPoint &globalPos) override
    {
        QMenu *menus[3] = {m->mnupopup1, m->mnupopup2, m->mnupopup3};
        // Numbers 1 to 3 pick a pop-up; any other number, or a menu not built yet, does nothing.
        if (number >= 1 && number <= 3 && menus[number - 1])
            menus[number - 1]->popup(globalPos);
    }

private:
    static void run(QTimer &t, bool running)
    {
        if (running)
            t.start();
        else
            t.stop();
    }
    mdifrmzevra *m;
};
} // namespace

mdifrmzevra::mdifrmzevra(QWidget *parent) : QMainWindow(parent)
{
    g_main = this;
    setObjectName(QStringLiteral("mdifrmzevra"));
    setWindowTitle(platform::appTitle());
    // A close does not delete the window, so g_main stays valid after it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("MDIClient"));
    m_area->setBackground(QColor(0x80, 0x80, 0x80));
    // Tracking makes moves without a pressed button reach the filter, which is how hovering over
    // the background counts as activity.
    m_area->viewport()->setMouseTracking(true);
    m_area->viewport()->installEventFilter(this);
    setCentralWidget(m_area);
    platform::Forms::setMainWindow(this, m_area);

    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFont(QFont(QStringLiteral("Arial Narrow"), 9));
    const char *tips[4] = {"Current User", "Current Patient", "Active Window", "Current Directory"};
    // Panel i+1 takes stretch[i]: 1, 2, 1 and 3, so the folder panel gets the most room.
    const int stretch[4] = {1, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setToolTip(QString::fromUtf8(tips[i]));
        // Plain text, so names and paths in the panels are never read as markup.
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(m_panels[i], stretch[i]);
    }

    // Both timers run from the moment the window exists; the load sets their intervals.
    tmrtimeout.setInterval(30000);
    tmrbckup.setInterval(30000);
    connect(&tmrtimeout, &QTimer::timeout, this, &mdifrmzevra::tmrtimeout_Timer);
    connect(&tmrbckup, &QTimer::timeout, this, &mdifrmzevra::tmrbckup_Timer);
    tmrtimeout.start();
    tmrbckup.start();

    // The hooks reach this window from every Form; the destructor clears them so no form calls
    // into a deleted window.
    platform::Form::setActivationHook(
        [this](const QString &caption) { ShowActiveWindow(caption); });
    platform::Form::setActivityHook([this] { ResetIdleTimer(); });

    buildMenus();

    m_services = std::make_unique<MainServices>(this);
    // The object is made before setShell publishes it, and m_services keeps it alive for the
    // window's lifetime.
    services::setShell(m_services.get());
    connect(m_services.get(), &services::ShellServices::profileOpened, this,
            [] { platform::Forms::unload<frmquicklaunch>(); });
    connect(m_services.get(), &services::ShellServices::profilesChanged, this,
            [] { frmquicktool::refresh(); });
    // A saved patient shows in the summary panel's count and latest names.
    connect(m_services.get(), &services::ShellServices::patientsChanged, this, [] {
        // Refreshes only when the quick tool is loaded, unlike profilesChanged, which refreshes
        // unconditionally.
        if (platform::Forms::loaded<frmquicktool>())
            frmquicktool::refresh();
    });
}

mdifrmzevra::~mdifrmzevra()
{
    platform::Form::setActivationHook(nullptr);
    platform::Form::setActivityHook(nullptr);
    if (g_main == this)
        g_main = nullptr;
}

mdifrmzevra *mdifrmzevra::instance()
{
    return g_main;
}

mdifrmzevra *mdifrmzevra::showMain()
{
    if (!g_main) {
        auto *w = new mdifrmzevra();
        // Fill the screen even where no window manager maximises.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            w->setGeometry(screen->availableGeometry());
        // The window is on screen before MDIForm_Load, whose event pump paints it.
        w->showMaximized();
        w->MDIForm_Load();
    } else {
        // A later call only shows and raises the existing window; the load does not run again.
        g_main->show();
        g_main->raise();
    }
    return g_main;
}

QLabel *mdifrmzevra::panel(int number) const
{
    // Numbers start at 1: panel(4) is m_panels[3], while 0 or 5 give null, which setPanelText
    // ignores.
    return number >= 1 && number <= 4 ? m_panels[number - 1] : nullptr;
}

void mdifrmzevra::setPanelText(int number, const QString &text)
{
    if (QLabel *p = panel(number))
        p->setText(text);
}

void mdifrmzevra::MDIForm_Load()
{
    if (m_loaded)
        return;
    // Set before the event pump below, so a re-entrant call made during it returns at once.
    m_loaded = true;
    Session &s = session();
    // The main window, just shown, is painted and made active before the desktop's windows open
    // in it; the program may end meanwhile (its window closed through the accessibility bus).
    platform::runPendingEvents();
    if (platform::programEnded())
        return;

    // The load goes on past its own failures: a folder that cannot be made fails later, where
    // something is written into it.
    for (const char *name : {"images", "telecon"}) {
        // The images and telecon folders under the program path are made when they are missing.
        const QString folder = platform::programPath(QString::fromLatin1(name));
        if (!mainmodule::FolderExists(folder))
            platform::makePrivateFolder(folder);
    }

    s.AutoLogoffOn = true;
    s.BackupReminderOn = true;
    s.AutoLogoffIndex = 0;
    s.BackupLimit = 240;
    s.BackupCount = 0;
    tmrbckup.setInterval(30000);

    // The loading window is unloaded once the session defaults are in place.
    platform::Forms::unload<frmloading>();

    s.IdleCount = 0;
    s.IdleLimit = 4;
    tmrtimeout.setInterval(30000);

    setPanelText(1, QStringLiteral("User : ") + s.EnteredUser);
    // Clears the clipboard once at load.
    QApplication::clipboard()->clear();
    setPanelText(4, QDir::toNativeSeparators(platform::programFolder()));
    s.AutoCompleteOn = true;

    openDesktopWindows();
}

void mdifrmzevra::ShowActiveWindow(const QString &caption)
{
    setPanelText(3, caption);
}

void mdifrmzevra::ResetIdleTimer()
{
    Session &s = session();
    // With log-off off, activity neither zeroes the count nor restarts the timer.
    if (!s.AutoLogoffOn)
        return;
    s.IdleCount = 0;
    // Stop then start begins a full new interval, so the next tick comes one interval after the
    // latest activity.
    tmrtimeout.stop();
    tmrtimeout.start();
}

void mdifrmzevra::changeEvent(QEvent *e)
{
    // With no sub-window active, panel 3 shows the main window's own title when it gains focus.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_area->activeSubWindow())
        ShowActiveWindow(windowTitle());
    QMainWindow::changeEvent(e);
}

bool mdifrmzevra::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_area->viewport()) {
        if (e->type() == QEvent::MouseMove) {
            ResetIdleTimer();
        } else if (e->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(e);
            // A right click on the background opens mnupopup1 and consumes the event; other
            // buttons pass through.
            if (me->button() == Qt::RightButton && mnupopup1) {
                mnupopup1->popup(me->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void mdifrmzevra::closeEvent(QCloseEvent *e)
{
    // The close box ends the program unasked unless a window holds typed work not saved: then
    // it asks once. Another window's close of this one (the time-out log-in's Cancel) and the
    // system's shutdown end it as ever.
    if (e->spontaneous() && !qApp->isSavingSession()) {
        // A second press while the question is open adds nothing.
        if (m_askingToClose) {
            e->ignore();
            return;
        }
        QStringList holding;
        // Each form holding unsaved work is named by its quoted title, joined like "A", "B".
        for (platform::Form *f : platform::Forms::all())
            if (f->holdsUnsavedWork())
                holding.append(QLatin1Char('"') + f->windowTitle() + QLatin1Char('"'));
        // The rollback clears the flag when the block ends, including the early returns.
        const QScopedValueRollback<bool> asking(m_askingToClose, true);
        if (!holding.isEmpty() &&
            platform::msgBox(QStringLiteral("Typed work in %1 is not saved and will be lost.\n"
                                            "Do you want to exit without saving it?")
                                 .arg(holding.join(QStringLiteral(", "))),
                             QMessageBox::Yes | QMessageBox::No,
                             platform::Icon::Warning) != QMessageBox::Yes) {
            e->ignore();
            return;
        }
    }
    try {
        // Reached by an accepted close box, by another window's close, and by the system's
        // shutdown.
        mainmodule::AppendAuditRow(session().EnteredUser, QStringLiteral("logout"));
    } catch (const RuntimeError &) {
        // The program ends whether or not the row could be written.
    }
    platform::endProgram();
    e->accept();
}

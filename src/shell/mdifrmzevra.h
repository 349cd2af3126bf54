#pragma once

#include <QMainWindow>
#include <QTimer>

class QLabel;
class QMdiArea;
class QMenu;

// The main window: an MDI area whose menus and toolbar open every other window, a status bar
// with the user, the open patient, the active window and the program folder, and the two
// 30-second timers of the idle log-off and the backup reminder. Closing it ends the program.
class mdifrmzevra : public QMainWindow
{
    Q_OBJECT
public:
    explicit mdifrmzevra(QWidget *parent = nullptr);
    ~mdifrmzevra() override;

    // The one main window, or null before log-in.
    static mdifrmzevra *instance();
    // Creates the main window when needed, runs its load and shows it.
    static mdifrmzevra *showMain();

    QMdiArea *mdiArea() const { return m_area; }

    // Status-bar panels 1 to 4.
    QLabel *panel(int number) const;
    void setPanelText(int number, const QString &text);

    QTimer tmrtimeout;
    QTimer tmrbckup;

    // The three pop-up menus; mnupopup1 shows on a right click on the background.
    QMenu *mnupopup1 = nullptr;
    QMenu *mnupopup2 = nullptr;
    QMenu *mnupopup3 = nullptr;

public slots:
    void MDIForm_Load();
    void tmrtimeout_Timer();
    void tmrbckup_Timer();
    // Activity: zero the idle count and restart the idle timer while log-off is on.
    void ResetIdleTimer();
    void ShowActiveWindow(const QString &caption);

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildMenus();
    void openDesktopWindows();

    QMdiArea *m_area;
    QLabel *m_panels[4] = {};
    bool m_loaded = false;
};

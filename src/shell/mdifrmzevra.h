#pragma once

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QTimer>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
namespace services {
class ShellServices;
}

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
    QMenu *mnupopup1 = nullptr;   // pop-up: new and search patient, profiles, insurance
    QMenu *mnupopup2 = nullptr;   // pop-up: the patient's demographics, chart, tests, images
    QMenu *mnupopup3 = nullptr;   // pop-up: "Copy Selected"
    QToolBar *Toolbar1 = nullptr; // the main toolbar

    // A menu item by its name ("mnuexit"), a toolbar button by its key ("np"); null if unknown.
    QAction *menuItem(const QString &name) const;
    QAction *toolbarButton(const QString &key) const;

    // The number at the start of a patient-list entry ("12-Asha  Rao" gives 12; none gives 0).
    static qint64 patientNumberOf(const QString &entry);

public slots:
    void MDIForm_Load();
    void tmrtimeout_Timer();
    void tmrbckup_Timer();
    // Activity: zero the idle count and restart the idle timer while log-off is on.
    void ResetIdleTimer();
    void ShowActiveWindow(const QString &caption);

    // File
    void mnunewpatient_Click();
    void mnufindpatient_Click();
    void mnudemographics_Click();
    void mnuclinicalchart_Click();
    void mnutestreport_Click();
    void mnuimages_Click();
    void mnumedchart_Click();
    void mnunurseobservation_Click();
    void mnubackup1_Click();
    void mnurestore_Click();
    void mnuexit_Click();
    // Edit
    void mnuclinicaprofile_Click();
    void mnuphysicianprofile_Click();
    void mnulistinsurancecompanies_Click();
    // Tool
    void mnuclinicalchartconfiguration_Click();
    void mnuautocompletesettings_Click();
    void mnuicd9cm_Click();
    void mnuicd10_Click();
    void mnubrowser_Click();
    void mnuoption_Click();
    void mnuusercontrol_Click();
    // Medical Databases
    void mnudiseasesandconditions_Click();
    void mnusymptomsandsigns_Click();
    void mnuproceduresandtests_Click();
    void mnumedications_Click();
    // Teleconsultation
    void mnutelechat_Click();
    void mnusendfile_Click();
    void mnurecievefile_Click();
    // Statistics
    void mnumostvisitedpatient_Click();
    void mnupatientrefferedto_Click();
    void mnupatientrefferedby_Click();
    void mnuregion_Click();
    void mnubloodgroup_Click();
    void mnugenderratio_Click();
    void mnumaritalstatus_Click();
    // Help, License, Window
    void mnuhelpcontent_Click();
    void mnuabout_Click();
    void mnuviewlicenceagreement_Click();
    void mnucascade_Click();
    // Pop-up menus
    void mnuaddnewpatient_Click();
    void musreachpatient_Click();
    void mnuviewclinicalprofile_Click();
    void mnuviewphysicianprofile_Click();
    void mnuviewinsurancecompanies_Click();
    void mnuviewdemographics_Click();
    void mnuviewclinicaldata_Click();
    void mnuviewtestreport_Click();
    void mnuviewimages_Click();
    void mnucopy_Click();
    // Toolbar, by the button's key
    void Toolbar1_ButtonClick(QAction *Button);

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void buildMenus();
    void openDesktopWindows();
    // New Patient from the menu, the pop-up menu or the quick-launch window.
    void openRecordBook();

    QAction *addItem(QMenu *menu, const char *caption, const char *name, const QKeySequence &key,
                     void (mdifrmzevra::*slot)());
    void underConstruction();
    void openSearch();
    // Opens the search's selected patient on a tab of the existing-patient window.
    void openSelectedPatient(int tab);

    std::unique_ptr<services::ShellServices> m_services;
    QMdiArea *m_area;
    QLabel *m_panels[4] = {};
    QHash<QString, QAction *> m_items;
    QHash<QString, QAction *> m_buttons;
    bool m_loaded = false;
    bool m_askingToClose = false;
};

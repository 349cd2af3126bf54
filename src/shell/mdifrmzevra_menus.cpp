/*
 * Builds the main window's menu bar, its three pop-up menus and its picture toolbar, and holds the
 * handlers those items run. buildMenus creates every item through addItem or the submenu helper,
 * which register each action under its object name in m_items for menuItem, while toolbar buttons
 * are kept in m_buttons by their short key for toolbarButton. Menu items, pop-up items and toolbar
 * buttons often lead to the same helpers: openRecordBook, openSearch, openSelectedPatient and
 * underConstruction. Some handlers write a session field (the current patient, the browser's
 * starting address) before showing the window that follows.
 */
#include "shell/mdifrmzevra.h"

#include "services/shellservices.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmmedication.h"
#include "records/frmnurse.h"
#include "records/frmpatientinfo.h"
#include "records/frmrecordbook.h"
#include "records/frmsearchpatient.h"
#include "records/patientprocedures.h"
#include "records/patientsearch.h"
#include "reference/frmclinicalchartconfiguration.h"
#include "reference/frmclinicprofile.h"
#include "reference/frmdiseaseandcondition.h"
#include "reference/frmicd10.h"
#include "reference/frmicd9cm.h"
#include "reference/frminsurance.h"
#include "reference/frmmedicationdict.h"
#include "reference/frmphysicianprofile.h"
#include "reference/frmproceduresandtests.h"
#include "reference/frmsymptomsandsigns.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "shell/frmabout.h"
#include "shell/frmaclock.h"
#include "shell/frmautocomplete.h"
#include "shell/frmbackup.h"
#include "shell/frmbrowser.h"
#include "shell/frmlicense.h"
#include "shell/frmoptions.h"
#include "shell/frmquicklaunch.h"
#include "shell/frmquicktool.h"
#include "shell/frmrestore.h"
#include "shell/frmusercontrol.h"
#include "telecon/frmfileclient.h"
#include "telecon/frmfileserver.h"
#include "telecon/frmteleconmain.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>

using platform::Forms;

namespace {
// Toolbar pictures, drawn here so the program needs no picture files for them.
QIcon toolbarPicture(const QString &key)
{
    // Each picture is painted on a 32 by 32 transparent pixmap, the toolbar's icon size; a key
    // matched by none of the branches below gives a fully transparent icon.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 70, 120);
    const QColor green(30, 150, 80);
    // Draws a figure around `at`: a head of radius 5 centred seven pixels above it and a rounded
    // 16 by 12 body from one pixel above it, so for at = (13, 16) the head is centred at (13, 9)
    // and the body spans x 5 to 21, y 15 to 27.
    const auto person = [&p](QPointF at, const QColor &c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(at + QPointF(0, -7), 5, 5);
        QPainterPath body;
        body.addRoundedRect(QRectF(at.x() - 8, at.y() - 1, 16, 12), 6, 6);
        p.drawPath(body);
    };
    // The "np" plus is two green bars, 10 by 3 and 3 by 10, crossing near (27, 17.5) to the right
    // of the figure.
    if (key == QLatin1String("np")) {
        person(QPointF(13, 16), ink);
        p.setBrush(green);
        p.drawRect(QRectF(22, 16, 10, 3));
        p.drawRect(QRectF(25.5, 12.5, 3, 10));
    } else if (key == QLatin1String("fp")) {
        person(QPointF(12, 15), ink);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(90, 90, 90), 3));
        p.drawEllipse(QPointF(21, 20), 6, 6);
        p.drawLine(QPointF(25, 24), QPointF(30, 30));
    } else if (key == QLatin1String("ci")) {
        p.setPen(QPen(ink, 2));
        p.setBrush(QColor(225, 232, 242));
        p.drawRect(QRectF(5, 9, 22, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawRect(QRectF(14, 12, 4, 12));
        p.drawRect(QRectF(10, 16, 12, 4));
        p.setBrush(ink);
        p.drawRect(QRectF(3, 5, 26, 4));
    } else if (key == QLatin1String("pi")) {
        person(QPointF(16, 14), ink);
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree: the sweep starts at 180 degrees (the left
        // side) and turns 180 degrees counterclockwise, so only the lower half of the 14 by 12
        // ellipse is drawn, above the dot at (16, 29).
        p.drawArc(QRectF(9, 17, 14, 12), 180 * 16, 180 * 16);
        p.setBrush(QColor(90, 90, 90));
        p.drawEllipse(QPointF(16, 29), 2, 2);
    } else if (key == QLatin1String("meds")) {
        // From here on drawing is in a frame centred on the pixmap and turned 40 degrees; the left
        // chord (90 to 270 degrees) and the right one (-90 to 90) round off the two 7-pixel halves
        // into one capsule, red on the left and white on the right.
        p.translate(16, 16);
        p.rotate(-40);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(220, 60, 60));
        p.drawChord(QRectF(-13, -6, 12, 12), 90 * 16, 180 * 16);
        p.drawRect(QRectF(-7, -6, 7, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0, -6, 7, 12));
        p.drawChord(QRectF(1, -6, 12, 12), -90 * 16, 180 * 16);
    } else if (key == QLatin1String("stat")) {
        p.setPen(Qt::NoPen);
        const QColor bars[3] = {ink, green, QColor(230, 150, 30)};
        const int heights[3] = {12, 22, 16};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(bars[i]);
            // Every bar stands on y = 28: for i = 1 the bar is at x 14, running from y 6 down to
            // 28 (height 22); the axis line is drawn just below at y = 29.
            p.drawRect(QRectF(6 + i * 8, 28 - heights[i], 6, heights[i]));
        }
        p.setPen(QPen(QColor(90, 90, 90), 2));
        p.drawLine(QPointF(3, 29), QPointF(30, 29));
    } else if (key == QLatin1String("telecon")) {
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(225, 232, 242));
        p.drawRoundedRect(QRectF(2, 4, 18, 13), 4, 4);
        p.setBrush(QColor(200, 230, 205));
        p.drawRoundedRect(QRectF(12, 14, 18, 13), 4, 4);
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(16, 20), QPointF(26, 20));
        p.drawLine(QPointF(16, 24), QPointF(23, 24));
    }
    // The painter is ended before the pixmap becomes an icon, so the icon gets the finished
    // drawing.
    p.end();
    return QIcon(pm);
}
} // namespace

// Adds a captioned item to `menu`, names it `name`, gives it `key` as shortcut unless that
// sequence is empty, connects its triggered signal to `slot` on this window, and registers it in
// m_items under the same name.
QAction *mdifrmzevra::addItem(QMenu *menu, const char *caption, const char *name,
                              const QKeySequence &key, void (mdifrmzevra::*slot)())
{
    QAction *a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    m_items.insert(a->objectName(), a);
    return a;
}

// Finds an item by the object name addItem or the submenu helper gave it; a submenu is found
// through its menu action.
QAction *mdifrmzevra::menuItem(const QString &name) const
{
    return m_items.value(name);
}

// Finds a toolbar button by its key: "np", "fp", "ci", "pi", "meds", "stat" or "telecon".
QAction *mdifrmzevra::toolbarButton(const QString &key) const
{
    return m_buttons.value(key);
}

// The menu bar, the three pop-up menus and the toolbar.
void mdifrmzevra::buildMenus()
{
    using M = mdifrmzevra;
    // An empty sequence: addItem sets no shortcut for the items given it.
    const QKeySequence none;
    const auto ctrl = [](Qt::Key k) { return QKeySequence(Qt::CTRL | k); };
    // A null parent puts the menu on the menu bar, otherwise it nests in `parent`; the same name
    // goes on the menu and on its menu action, and that action is registered so a whole submenu
    // can be looked up like an item.
    const auto submenu = [this](QMenu *parent, const char *caption, const char *name) {
        QMenu *m = parent ? parent->addMenu(QString::fromUtf8(caption))
                          : menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        m_items.insert(m->objectName(), m->menuAction());
        return m;
    };

    // Shortcuts in use: Ctrl with N, F, D, H, T, I, M, O and B, and F2, F3 and F5 alone; every
    // other item has none.
    QMenu *file = submenu(nullptr, "&File", "mnufile");
    addItem(file, "New Patient...", "mnunewpatient", ctrl(Qt::Key_N), &M::mnunewpatient_Click);
    addItem(file, "Find Patient...", "mnufindpatient", ctrl(Qt::Key_F), &M::mnufindpatient_Click);
    file->addSeparator();
    addItem(file, "Demographics...", "mnudemographics", ctrl(Qt::Key_D), &M::mnudemographics_Click);
    addItem(file, "Clinical Chart...", "mnuclinicalchart", ctrl(Qt::Key_H),
            &M::mnuclinicalchart_Click);
    addItem(file, "Test Reports...", "mnutestreport", ctrl(Qt::Key_T), &M::mnutestreport_Click);
    addItem(file, "images...", "mnuimages", ctrl(Qt::Key_I), &M::mnuimages_Click);
    addItem(file, "Medication chart...", "mnumedchart", ctrl(Qt::Key_M), &M::mnumedchart_Click);
    addItem(file, "Nurse Observations...", "mnunurseobservation", ctrl(Qt::Key_O),
            &M::mnunurseobservation_Click);
    file->addSeparator();
    QMenu *backup = submenu(file, "Backup", "mnubackup");
    addItem(backup, "Backup...", "mnubackup1", none, &M::mnubackup1_Click);
    addItem(backup, "Restore...", "mnurestore", none, &M::mnurestore_Click);
    file->addSeparator();
    addItem(file, "Exit", "mnuexit", none, &M::mnuexit_Click);

    QMenu *edit = submenu(nullptr, "&Edit", "mnuedit");
    addItem(edit, "Clinic Profile...", "mnuclinicaprofile", QKeySequence(Qt::Key_F2),
            &M::mnuclinicaprofile_Click);
    addItem(edit, "Physician Profile...", "mnuphysicianprofile", QKeySequence(Qt::Key_F5),
            &M::mnuphysicianprofile_Click);
    edit->addSeparator();
    addItem(edit, "List Insurance Companies...", "mnulistinsurancecompanies",
            QKeySequence(Qt::Key_F3), &M::mnulistinsurancecompanies_Click);

    QMenu *tool = submenu(nullptr, "&Tool", "mnutool");
    addItem(tool, "Clinical Chart Configuration...", "mnuclinicalchartconfiguration", none,
            &M::mnuclinicalchartconfiguration_Click);
    addItem(tool, "Auto Complete Settings...", "mnuautocompletesettings", none,
            &M::mnuautocompletesettings_Click);
    tool->addSeparator();
    QMenu *icd = submenu(tool, "International Classification Of disease",
                         "mnuinternationalclassificationofdisease");
    addItem(icd, "ICD-9CM...", "mnuicd9cm", none, &M::mnuicd9cm_Click);
    addItem(icd, "ICD-10...", "mnuicd10", none, &M::mnuicd10_Click);
    addItem(tool, "Browser", "mnubrowser", ctrl(Qt::Key_B), &M::mnubrowser_Click);
    addItem(tool, "Option...", "mnuoption", none, &M::mnuoption_Click);
    addItem(tool, "User Control...", "mnuusercontrol", none, &M::mnuusercontrol_Click);

    QMenu *medical = submenu(nullptr, "&Medical Databases", "mnumedicaldatabases");
    addItem(medical, "Diseases And Conditions...", "mnudiseasesandconditions", none,
            &M::mnudiseasesandconditions_Click);
    addItem(medical, "Symptomps And Signs...", "mnusymptomsandsigns", none,
            &M::mnusymptomsandsigns_Click);
    addItem(medical, "Procedures And Tests...", "mnuproceduresandtests", none,
            &M::mnuproceduresandtests_Click);
    addItem(medical, "Medications...", "mnumedications", none, &M::mnumedications_Click);

    QMenu *telecon = submenu(nullptr, "Tele&consultation", "mnuteleconf");
    addItem(telecon, "Telechat...", "mnutelechat", none, &M::mnutelechat_Click);
    addItem(telecon, "Send File...", "mnusendfile", none, &M::mnusendfile_Click);
    addItem(telecon, "Recieve File...", "mnurecievefile", none, &M::mnurecievefile_Click);

    QMenu *stat = submenu(nullptr, "&Statistics", "mnustat");
    addItem(stat, "Most Visited Patients...", "mnumostvisitedpatient", none,
            &M::mnumostvisitedpatient_Click);
    addItem(stat, "Patient Reffered To...", "mnupatientrefferedto", none,
            &M::mnupatientrefferedto_Click);
    addItem(stat, "Patient Reffered by...", "mnupatientrefferedby", none,
            &M::mnupatientrefferedby_Click);
    addItem(stat, "Region...", "mnuregion", none, &M::mnuregion_Click);
    addItem(stat, "Blood Group...", "mnubloodgroup", none, &M::mnubloodgroup_Click);
    addItem(stat, "Gender Ratio...", "mnugenderratio", none, &M::mnugenderratio_Click);
    addItem(stat, "Marital Status...", "mnumaritalstatus", none, &M::mnumaritalstatus_Click);

    QMenu *help = submenu(nullptr, "&Help", "mnuhelp");
    addItem(help, "Help Content...", "mnuhelpcontent", none, &M::mnuhelpcontent_Click);
    addItem(help, "About...", "mnuabout", none, &M::mnuabout_Click);

    QMenu *license = submenu(nullptr, "&License", "mnulicense");
    addItem(license, "View License Agreement", "mnuviewlicenceagreement", none,
            &M::mnuviewlicenceagreement_Click);

    QMenu *window = submenu(nullptr, "&Window", "mnuwindow");
    addItem(window, "Cascade", "mnucascade", none, &M::mnucascade_Click);

    // The pop-up menus are not in the menu bar; their windows show them at the pointer.
    mnupopup1 = new QMenu(QStringLiteral("popup1"), this);
    mnupopup1->setObjectName(QStringLiteral("mnupopup1"));
    addItem(mnupopup1, "Add New Patient", "mnuaddnewpatient", none, &M::mnuaddnewpatient_Click);
    addItem(mnupopup1, "Search Patient", "musreachpatient", none, &M::musreachpatient_Click);
    addItem(mnupopup1, "View Clinical Profile", "mnuviewclinicalprofile", none,
            &M::mnuviewclinicalprofile_Click);
    addItem(mnupopup1, "View Physician Profile", "mnuviewphysicianprofile", none,
            &M::mnuviewphysicianprofile_Click);
    addItem(mnupopup1, "View Insurance Companies", "mnuviewinsurancecompanies", none,
            &M::mnuviewinsurancecompanies_Click);

    // Each pop-up is parented to this window and stays off the menu bar; its items are registered
    // in m_items like the menu bar's.
    mnupopup2 = new QMenu(QStringLiteral("popup2"), this);
    mnupopup2->setObjectName(QStringLiteral("mnupopup2"));
    addItem(mnupopup2, "View Demographics", "mnuviewdemographics", none,
            &M::mnuviewdemographics_Click);
    addItem(mnupopup2, "View Clinical Chart", "mnuviewclinicaldata", none,
            &M::mnuviewclinicaldata_Click);
    addItem(mnupopup2, "view Test Report", "mnuviewtestreport", none, &M::mnuviewtestreport_Click);
    addItem(mnupopup2, "View Images", "mnuviewimages", none, &M::mnuviewimages_Click);

    mnupopup3 = new QMenu(QStringLiteral("popup3"), this);
    mnupopup3->setObjectName(QStringLiteral("mnupopup3"));
    addItem(mnupopup3, "Copy Selected", "mnucopy", none, &M::mnucopy_Click);

    // The toolbar cannot be moved and shows each caption under a 32-pixel icon, the size
    // toolbarPicture paints.
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setIconSize(QSize(32, 32));
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const char *const buttons[][2] = {{"np", "New Patient"},  {"fp", "Find Patient"},
                                      {"ci", "Clinic Info"},  {"pi", "Physician Info"},
                                      {"meds", "Medication"}, {"stat", "Statistics"},
                                      {"telecon", "Telecon"}};
    // Each button's key is stored as its object name and as its data: Toolbar1_ButtonClick reads
    // the data, toolbarButton reads m_buttons.
    for (const auto &b : buttons) {
        const QString key = QString::fromLatin1(b[0]);
        QAction *a = Toolbar1->addAction(toolbarPicture(key), QString::fromUtf8(b[1]));
        a->setObjectName(key);
        a->setData(key);
        a->setToolTip(QString::fromUtf8(b[1]));
        m_buttons.insert(key, a);
    }
    // The toolbar's actionTriggered fires for any of its actions, so this one connection serves
    // all seven buttons.
    connect(Toolbar1, &QToolBar::actionTriggered, this, &mdifrmzevra::Toolbar1_ButtonClick);
}

// Opens the quick launch window, the quick tool window and the clock, in that order.
void mdifrmzevra::openDesktopWindows()
{
    // Each one on its own: a window that fails to open does not keep the others away.
    try {
        Forms::show<frmquicklaunch>();
    } catch (const RuntimeError &) {
    }
    try {
        Forms::show<frmquicktool>();
    } catch (const RuntimeError &) {
    }
    try {
        Forms::show<frmaclock>();
    } catch (const RuntimeError &) {
    }
}

// ---- Opening the selected patient ----

qint64 mdifrmzevra::patientNumberOf(const QString &entry)
{
    // Forwards to patientsearch; this window keeps no patient numbers of its own.
    return patientsearch::patientNumberOf(entry);
}

void mdifrmzevra::openSearch()
{
    // The search is shown before the quick launch window is unloaded.
    Forms::show<frmsearchpatient>();
    // The search takes the quick-launch window's place.
    Forms::unload<frmquicklaunch>();
}

// `tab` is the patient window's tab: 0 demographics, 1 clinical chart, 2 test reports, 3 images,
// as the menu handlers pass it.
void mdifrmzevra::openSelectedPatient(int tab)
{
    // All four tabs show the same patient: the window is loaded afresh for it, as the list's
    // double click does (also for a row that opens nobody).
    if (services::shell().selectedPatient())
        Forms::unload<frmpatientinfo>();
    // With no patient chosen the method stops here, after the patient window may already have been
    // unloaded above.
    const auto chosen =
        patientprocedures::SelectedPatient(patientprocedures::SharedNumber::OwnRowOnly);
    if (!chosen)
        return;
    // The session's current patient is set before OpenPatient runs.
    session().CurrentPatientID = chosen->patientId;
    patientprocedures::OpenPatient(chosen->patientId, chosen->rowId);
    // A tab kept closed (a number more than one patient holds) is not shown.
    if (frmpatientinfo *f = Forms::loaded<frmpatientinfo>(); f && f->SSTab1->isTabEnabled(tab))
        f->SSTab1->setCurrentIndex(tab);
}

// ---- File ----

void mdifrmzevra::openRecordBook()
{
    // Both the returned pointer and the form's still being loaded are checked before it is
    // touched, so nothing is moved when the show does not leave it open.
    frmrecordbook *book = Forms::show<frmrecordbook>();
    if (!book || !Forms::loaded<frmrecordbook>())
        return;
    // Keeps the window's horizontal position in twips, moves it to the top edge, then opens its
    // first tab.
    book->moveTwips(book->geometryTwips().x(), 0);
    book->SSTab1->setCurrentIndex(0);
}

void mdifrmzevra::mnunewpatient_Click()
{
    openRecordBook();
}
void mdifrmzevra::mnufindpatient_Click()
{
    openSearch();
}
void mdifrmzevra::mnudemographics_Click()
{
    openSelectedPatient(0);
}
void mdifrmzevra::mnuclinicalchart_Click()
{
    openSelectedPatient(1);
}
void mdifrmzevra::mnutestreport_Click()
{
    openSelectedPatient(2);
}
void mdifrmzevra::mnuimages_Click()
{
    openSelectedPatient(3);
}
void mdifrmzevra::mnumedchart_Click()
{
    // The medication chart is opened through openFor with the string "mnumed"; the toolbar's meds
    // button only shows the form.
    frmmedication::openFor(QStringLiteral("mnumed"));
}

void mdifrmzevra::mnunurseobservation_Click()
{
    // The window takes the selected patient itself; an open one comes forward as it is.
    frmnurse::openForSelected();
}
void mdifrmzevra::mnubackup1_Click()
{
    Forms::show<frmbackup>();
}
void mdifrmzevra::mnurestore_Click()
{
    Forms::show<frmrestore>();
}

void mdifrmzevra::mnuexit_Click()
{
    // Only an explicit Yes goes on; No, or closing the box, keeps the program running.
    if (platform::msgBox(QStringLiteral("Do you really want to exit?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // The logout row names the session's EnteredUser and is written before the program ends.
        mainmodule::AppendAuditRow(session().EnteredUser, QStringLiteral("logout"));
    } catch (const RuntimeError &) {
        // The user asked to leave; a row that cannot be written does not keep the program open.
    }
    platform::endProgram();
}

// ---- Edit ----

void mdifrmzevra::mnuclinicaprofile_Click()
{
    Forms::show<frmclinicprofile>();
}
void mdifrmzevra::mnuphysicianprofile_Click()
{
    Forms::show<frmphysicianprofile>();
}
void mdifrmzevra::mnulistinsurancecompanies_Click()
{
    Forms::show<frminsurance>();
}

// ---- Tool ----

void mdifrmzevra::mnuclinicalchartconfiguration_Click()
{
    Forms::show<frmclinicalchartconfiguration>();
}
void mdifrmzevra::mnuautocompletesettings_Click()
{
    Forms::show<frmautocomplete>();
}
void mdifrmzevra::mnuicd9cm_Click()
{
    Forms::show<frmicd9cm>();
}
void mdifrmzevra::mnuicd10_Click()
{
    Forms::show<frmicd10>();
}

void mdifrmzevra::mnubrowser_Click()
{
    // The starting address is set before the browser is shown; the help item sets the same session
    // field to help.html instead.
    session().StartingAddress = frmBrowser::HomeSiteAddress();
    Forms::show<frmBrowser>();
}

void mdifrmzevra::mnuoption_Click()
{
    Forms::show<Frmoptions>();
}
void mdifrmzevra::mnuusercontrol_Click()
{
    frmusercontrol::openAfterAccess();
}

// ---- Medical Databases ----

void mdifrmzevra::mnudiseasesandconditions_Click()
{
    Forms::show<frmdiseaseandcondition>();
}
void mdifrmzevra::mnusymptomsandsigns_Click()
{
    Forms::show<Frmsymptomsandsigns>();
}
void mdifrmzevra::mnuproceduresandtests_Click()
{
    Forms::show<frmproceduresandtests>();
}
void mdifrmzevra::mnumedications_Click()
{
    Forms::show<frmmedicationdict>();
}

// ---- Teleconsultation ----

void mdifrmzevra::mnutelechat_Click()
{
    Forms::show<frmteleconmain>();
}
void mdifrmzevra::mnusendfile_Click()
{
    Forms::show<frmfileclient>();
}
void mdifrmzevra::mnurecievefile_Click()
{
    Forms::show<frmfileserver>();
}

// ---- Statistics ----

void mdifrmzevra::underConstruction()
{
    // One information box shared by the seven Statistics items and the toolbar's stat button.
    platform::msgBox(QStringLiteral("Under Construction"), QMessageBox::Ok,
                     platform::Icon::Information);
}

void mdifrmzevra::mnumostvisitedpatient_Click()
{
    underConstruction();
}
void mdifrmzevra::mnupatientrefferedto_Click()
{
    underConstruction();
}
void mdifrmzevra::mnupatientrefferedby_Click()
{
    underConstruction();
}
void mdifrmzevra::mnuregion_Click()
{
    underConstruction();
}
void mdifrmzevra::mnubloodgroup_Click()
{
    underConstruction();
}
void mdifrmzevra::mnugenderratio_Click()
{
    underConstruction();
}
void mdifrmzevra::mnumaritalstatus_Click()
{
    underConstruction();
}

// ---- Help, License, Window ----

void mdifrmzevra::mnuhelpcontent_Click()
{
    // help.html is taken from the program's own folder.
    session().StartingAddress = platform::programPath(QStringLiteral("help.html"));
    Forms::show<frmBrowser>();
}

void mdifrmzevra::mnuabout_Click()
{
    Forms::show<frmabout>();
}

void mdifrmzevra::mnuviewlicenceagreement_Click()
{
    Forms::show<frmlicense>();
}

void mdifrmzevra::mnucascade_Click()
{
    // The desktop windows (quick launch, summary panel, clock) stay where the load put them. The
    // work windows are laid over each other from the top left, each at its own size, in their
    // present order, so the window on top stays on top.
    const auto isDesktop = [](const QMdiSubWindow *sub) {
        const QWidget *w = sub->widget();
        return qobject_cast<const frmquicklaunch *>(w) || qobject_cast<const frmquicktool *>(w) ||
               qobject_cast<const frmaclock *>(w);
    };
    // The active window is remembered because raising each window in turn changes the top one; it
    // is made active again at the end unless it is a desktop window.
    QMdiSubWindow *active = m_area->activeSubWindow();
    // The cascade step is the style's title-bar height, so each window's title bar shows below the
    // one before.
    const int step = m_area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, m_area);
    const int bottom = m_area->viewport()->height();
    QPoint at(0, 0);
    int column = 0;
    // Stacking order runs from bottom to top, so raising each window as it is placed keeps the
    // windows' order.
    for (QMdiSubWindow *sub : m_area->subWindowList(QMdiArea::StackingOrder)) {
        if (!sub->isVisible() || sub->isMinimized() || isDesktop(sub))
            continue;
        // A maximized window goes back to its normal size first, so it can be moved and stacked
        // like the rest.
        if (sub->isMaximized())
            sub->showNormal();
        // Past the bottom, the next run starts at the top again, a little further right.
        if (at.y() > 0 && at.y() + step > bottom - step) {
            column += 1;
            at = QPoint(column * step * 2, 0);
        }
        sub->move(at);
        sub->raise();
        at += QPoint(step, step);
    }
    // A desktop window that was active is not made active again; the last work window raised stays
    // active.
    if (active && !isDesktop(active))
        m_area->setActiveSubWindow(active);
}

// ---- Pop-up menus ----

void mdifrmzevra::mnuaddnewpatient_Click()
{
    openRecordBook();
}
void mdifrmzevra::musreachpatient_Click()
{
    openSearch();
}
void mdifrmzevra::mnuviewclinicalprofile_Click()
{
    Forms::show<frmclinicprofile>();
}
void mdifrmzevra::mnuviewphysicianprofile_Click()
{
    Forms::show<frmphysicianprofile>();
}
void mdifrmzevra::mnuviewinsurancecompanies_Click()
{
    Forms::show<frminsurance>();
}
void mdifrmzevra::mnuviewdemographics_Click()
{
    openSelectedPatient(0);
}
void mdifrmzevra::mnuviewclinicaldata_Click()
{
    openSelectedPatient(1);
}
void mdifrmzevra::mnuviewtestreport_Click()
{
    openSelectedPatient(2);
}
void mdifrmzevra::mnuviewimages_Click()
{
    openSelectedPatient(3);
}

void mdifrmzevra::mnucopy_Click()
{
    // The word is the shell services' current selection; an empty one leaves the clipboard as it
    // was and asks the user to select a keyword.
    const QString text = services::shell().selectedWord();
    if (text.isEmpty()) {
        platform::msgBox(QStringLiteral("please select keyword"));
        return;
    }
    QApplication::clipboard()->setText(text);
}

// ---- Toolbar ----

void mdifrmzevra::Toolbar1_ButtonClick(QAction *Button)
{
    // A failing step is skipped; the toolbar never reports.
    try {
        // The step is chosen by the key stored in the button's data; a key matched by no branch
        // does nothing.
        const QString key = Button->data().toString();
        if (key == QLatin1String("np")) {
            // Shows the record book directly, without openRecordBook's move to the top edge and
            // first tab.
            Forms::show<frmrecordbook>();
        } else if (key == QLatin1String("fp")) {
            openSearch();
        } else if (key == QLatin1String("ci")) {
            Forms::show<frmclinicprofile>();
        } else if (key == QLatin1String("pi")) {
            Forms::show<frmphysicianprofile>();
        } else if (key == QLatin1String("meds")) {
            // Only shows the chart: a hidden one comes back with its caller and rows.
            Forms::show<frmmedication>();
        } else if (key == QLatin1String("stat")) {
            underConstruction();
        } else if (key == QLatin1String("telecon")) {
            Forms::show<frmteleconmain>();
        }
    } catch (const RuntimeError &) {
    }
}

/*
 * Keeps every window class by name, with a function that opens it for a logged-in main window, in
 * one list built on the first call. Most entries go through the two templates. menu triggers a
 * named action of the main window and returns the loaded form of type T. shown calls
 * Forms::show<T> directly. A few entries prepare the way first: the user-control entry answers the
 * access dialog its menu item raises, the nurse entry selects a patient, and the print-preview
 * entry fills a new record and prints it.
 */
#include "support/windowcatalog.h"

#include "support/testenv.h"

#include "platform/forms.h"
#include "records/frmmedication.h"
#include "records/frmnurse.h"
#include "records/frmnursechart.h"
#include "records/frmrecordbook.h"
#include "records/frmsearchpatient.h"
#include "reference/frmaddkeyword.h"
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
#include "reports/frmprintpreview.h"
#include "services/database.h"
#include "services/frmaccess.h"
#include "services/frmaccessdel.h"
#include "services/frmaccessuser.h"
#include "services/frmuseraccess.h"
#include "services/session.h"
#include "services/shellservices.h"
#include "shell/backupmessage.h"
#include "shell/frmabout.h"
#include "shell/frmaclock.h"
#include "shell/frmautocomplete.h"
#include "shell/frmbackup.h"
#include "shell/frmbrowser.h"
#include "shell/frmlicense.h"
#include "shell/frmloading.h"
#include "shell/frmlogin.h"
#include "shell/frmlogviewer.h"
#include "shell/frmnewaccount.h"
#include "shell/frmoptions.h"
#include "shell/frmquicklaunch.h"
#include "shell/frmquicktool.h"
#include "shell/frmrestore.h"
#include "shell/frmsplash.h"
#include "shell/frmstatistics.h"
#include "shell/frmtimeoutlogin.h"
#include "shell/frmusercontrol.h"
#include "shell/mdifrmzevra.h"
#include "telecon/frmfileclient.h"
#include "telecon/frmfileserver.h"
#include "telecon/frmports.h"
#include "telecon/frmteleconmain.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>

using platform::Forms;

namespace {
// Opens a window through its menu item.
template <class T> std::function<QWidget *(mdifrmzevra *)> menu(const char *item)
{
    // item is a string literal's pointer captured by value; the action is looked up by name at
    // each call, so the same function serves whichever main window it is given, and the form T
    // that the trigger loaded is returned.
    return [item](mdifrmzevra *main) -> QWidget * {
        main->menuItem(QString::fromLatin1(item))->trigger();
        return Forms::loaded<T>();
    };
}

// Loads and shows a window that the program shows on its own (the desktop windows, the modal
// dialogs, shown here without waiting for an answer).
template <class T> std::function<QWidget *(mdifrmzevra *)> shown()
{
    // Forms::show<T>() both loads and shows the window; the main window argument is unused.
    return [](mdifrmzevra *) -> QWidget * { return Forms::show<T>(); };
}

// A patient with a long name, selected as the search list would select it.
void selectPatient(mdifrmzevra *main)
{
    // Patient 1024 is both inserted here and answered by the provider below, so the main window's
    // patient items find a row for the patient they are given.
    db::live().exec("INSERT INTO generalinfo (patientId, firstname, middlename, lastname)"
                    " VALUES (1024, 'Alexandrina', 'Maria', 'Montgomery-Wolfenden')");
    // For this main window the provider takes the search list's place as the source of the
    // selected patient, and it answers 1024 every time.
    services::shell().setSelectedPatientProvider(
        main, [] { return std::optional(services::ListedPatient{1024}); });
}
} // namespace

const QList<WindowFactory> &windowFactories()
{
    // A function-local static, built once on the first call, so every caller gets a reference to
    // the same list for the program's life.
    static const QList<WindowFactory> all = {
        // Start-up and log-in.
        {"frmSplash", shown<frmSplash>()},
        {"frmnewaccount", shown<frmnewaccount>()},
        {"frmLogin", shown<frmLogin>()},
        {"frmloading", shown<frmloading>()},
        // The main window and its desktop.
        {"mdifrmzevra", [](mdifrmzevra *main) -> QWidget * { return main; }},
        {"frmquicklaunch", shown<frmquicklaunch>()},
        {"frmquicktool", shown<frmquicktool>()},
        {"frmaclock", shown<frmaclock>()},
        // Re-authentication and the session lock.
        {"frmaccess", shown<frmaccess>()},
        {"frmaccessdel", shown<frmaccessdel>()},
        {"frmaccessuser", shown<frmaccessuser>()},
        {"frmuseraccess", shown<frmuseraccess>()},
        {"frmtimeoutlogin", shown<frmtimeoutlogin>()},
        // Administration.
        {"Frmoptions", menu<Frmoptions>("mnuoption")},
        {"frmlogviewer", shown<frmlogviewer>()},
        {"frmusercontrol",
         [](mdifrmzevra *main) -> QWidget * {
             // The access dialog is shown modally by the menu item, so its answer must be set up
             // before the trigger. whenModal polls while the dialog's event loop runs, enters the
             // session's user with secret-1, TestEnv::login's default password, and clicks OK.
             whenModal([](QWidget *w) {
                 auto *d = qobject_cast<AccessDialog *>(w);
                 d->txtUserName->setText(session().EnteredUser);
                 d->txtPassword->setText(QStringLiteral("secret-1"));
                 d->cmdOK->click();
                 // If the dialog is still open after OK, it is closed once the event loop runs, so
                 // the trigger below can return.
                 closeIfLeftOpen(d);
             });
             main->menuItem(QStringLiteral("mnuusercontrol"))->trigger();
             return Forms::loaded<frmusercontrol>();
         }},
        {"frmautocomplete", menu<frmautocomplete>("mnuautocompletesettings")},
        {"frmstatistics", shown<frmstatistics>()},
        // Backup and restore.
        {"frmbackup", menu<frmbackup>("mnubackup1")},
        {"frmrestore", menu<frmrestore>("mnurestore")},
        {"backupmessage", shown<backupmessage>()},
        // Help.
        {"frmabout", menu<frmabout>("mnuabout")},
        {"frmlicense", menu<frmlicense>("mnuviewlicenceagreement")},
        {"frmBrowser", menu<frmBrowser>("mnuhelpcontent")},
        // Practice reference data.
        {"frmclinicprofile", menu<frmclinicprofile>("mnuclinicaprofile")},
        {"frmphysicianprofile", menu<frmphysicianprofile>("mnuphysicianprofile")},
        {"frminsurance", menu<frminsurance>("mnulistinsurancecompanies")},
        {"frmclinicalchartconfiguration",
         menu<frmclinicalchartconfiguration>("mnuclinicalchartconfiguration")},
        {"frmicd9cm", menu<frmicd9cm>("mnuicd9cm")},
        {"frmicd10", menu<frmicd10>("mnuicd10")},
        // Patient records.
        {"frmrecordbook", menu<frmrecordbook>("mnunewpatient")},
        {"frmmedication", menu<frmmedication>("mnumedchart")},
        {"frmnursechart", shown<frmnursechart>()},
        {"frmsearchpatient", menu<frmsearchpatient>("mnufindpatient")},
        {"frmnurse",
         [](mdifrmzevra *main) -> QWidget * {
             // Done before the trigger, so the item finds a selected patient when it runs.
             selectPatient(main);
             main->menuItem(QStringLiteral("mnunurseobservation"))->trigger();
             return Forms::loaded<frmnurse>();
         }},
        // Reports: the preview of a new patient's record, with both profiles filled.
        {"frmprintpreview",
         [](mdifrmzevra *main) -> QWidget * {
             // The profiles are inserted before the book is opened, so they are in the database
             // when the preview is made.
             db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Harbor Clinic')");
             db::live().exec(
                 "INSERT INTO physician_profile (physicianname) VALUES ('Dr. Mira Patel')");
             main->menuItem(QStringLiteral("mnunewpatient"))->trigger();
             auto *book = Forms::loaded<frmrecordbook>();
             book->txtfirstname->setText(QStringLiteral("John"));
             book->txtlastname->setText(QStringLiteral("Smith"));
             // The dates are set through the two calendars' click handlers, as a click on a day
             // would set them.
             book->MonthView1_DateClick(QDate(1980, 5, 1));
             book->MonthView2_DateClick(QDate(2024, 3, 1));
             // Printing from the book is what loads the preview returned below.
             book->cmdprint->click();
             return Forms::loaded<frmprintpreview>();
         }},
        // Word lists.
        {"frmaddkeyword", shown<frmaddkeyword>()},
        {"frmdiseaseandcondition", menu<frmdiseaseandcondition>("mnudiseasesandconditions")},
        {"Frmsymptomsandsigns", menu<Frmsymptomsandsigns>("mnusymptomsandsigns")},
        {"frmproceduresandtests", menu<frmproceduresandtests>("mnuproceduresandtests")},
        {"frmmedicationdict", menu<frmmedicationdict>("mnumedications")},
        // Teleconsultation.
        {"frmfileclient", menu<frmfileclient>("mnusendfile")},
        {"frmfileserver", menu<frmfileserver>("mnurecievefile")},
        {"frmteleconmain", menu<frmteleconmain>("mnutelechat")},
        {"frmPorts", shown<frmPorts>()},
    };
    return all;
}

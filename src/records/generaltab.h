#pragma once

#include "records/generalstore.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QTabWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SectionTitle;
namespace platform {
class Form;
}

// Small makers the patient windows' tabs share.
namespace recordwidgets {
// A label made in twips with its box as buddy.
QLabel *caption(QWidget *page, const char *name, const QString &text, int l, int t, int w,
                QWidget *buddy = nullptr);
// A multi-line box where Tab moves on; maxLength > 0 caps its text on typing and on paste.
QPlainTextEdit *multiLine(QWidget *page, const char *name, int l, int t, int w, int h,
                          int maxLength = 0);
// The four pages of a patient window's tab control (general, chart, tests, images), named
// tabGeneral, tabClinicalChart, tabTests and tabImages, with the window's own captions.
std::array<QWidget *, 4> addPatientTabs(QTabWidget *tabs, const std::array<QString, 4> &captions);
// No button of a patient window takes an Enter typed elsewhere (a year typed in a month view):
// none is a default button, nor becomes one by having had the focus.
void noDefaultButtons(QWidget *window);
// Shows a chart section's title as typed (an "&" is no access key) on its label, names its box
// after it for screen readers, and gives the section's print icon the tool tip "Print <title>".
void showSectionTitle(SectionTitle *title, QWidget *box, QLabel *printIcon, const QString &text);
} // namespace recordwidgets

// The general-information tab of both patient windows: the same boxes, labels, combos, photo,
// status indicator and month views, with the age rule, the date picks and the focus and leave
// handlers. Each window adds its own action buttons beside it.
class GeneralTab
{
public:
    GeneralTab() = default;
    virtual ~GeneralTab() = default;
    GeneralTab(const GeneralTab &) = delete;
    GeneralTab &operator=(const GeneralTab &) = delete;

    QLineEdit *txtpatientid, *txtfirstname, *txtmiddlename, *txtlastname, *txtcity, *txtstate,
        *txtzipcode, *txtcountry, *txteducation, *txtoccupation, *txtworkphone, *txthomephone,
        *txtmobileno, *txtfax, *txtemail, *txtdateofbirth, *txtage, *txtnationality, *txtreffredto,
        *txtreffredby, *txtdateandtime;
    QPlainTextEdit *txtaddress, *txtnotes, *txtdiagnosis;
    QComboBox *cmbgender, *cmbmaritalstatus, *cmbinsurance;
    QLabel *imgpatient;
    QLabel *statusindicator, *lblstatusindicator;
    QCalendarWidget *MonthView1; // picks the date of birth
    QCalendarWidget *MonthView2; // picks the date of entry
    QPushButton *cmdadd, *cmdchange, *cmdremove, *cmdicd9cm;
    QPushButton *Command2; // "ICD-10": opens the ICD-10 viewer
    QPushButton *Command3; // "Paste": adds the clipboard's text to the diagnosis
    QPushButton *cmdsave, *cmdclose, *cmdprint;

    QDate pickeddateofbirth = QDate(1899, 12, 30);
    QDate pickeddateofentry = QDate(1899, 12, 30);

    // The photo the next Save stores.
    const QImage &photo() const { return m_photo; }

    // The patient-status indicator's colour (pure green active, pure red inactive) and label;
    // the session's PatientActive follows it.
    void setStatusIndicator(bool active);
    QColor statusColour() const;
    bool statusActive() const;

    // The age rule: entry year minus birth year, empty when negative or a date is unknown.
    static QString ageText(const QDate &birth, const QDate &entry);

    void MonthView1_DateClick(const QDate &date);
    void MonthView2_DateClick(const QDate &date);
    virtual void statusindicator_Click();
    void cmdicd9cm_Click();
    void Command2_Click();
    void Command3_Click();

    // The 13 texts a saved patient offers to the general word table and the session list.
    QStringList savedWords() const;
    // Offers them to both; a failing word table is reported and the list still learns them.
    void offerSavedWords() const;
    // Every box and combo as a generalinfo row; the dates, the photo path and the status are
    // the caller's.
    patientstore::GeneralInfo boxesToRow() const;

protected:
    // What differs between the two windows.
    struct Rules
    {
        // The refusal of an entry date before the birth date: in an earlier year, in the same.
        QString entryBeforeBirth;
        QString entryBeforeBirthSameYear;
        // The date boxes take typing once enabled (else only the month views fill them).
        bool typedDates = false;
    };

    // Makes the tab's controls on page; actions are the window's own buttons, stacked at the
    // right in this order (name, caption).
    void makeGeneralTab(QWidget *page, const QList<QPair<const char *, const char *>> &actions,
                        QList<QPushButton *> *made);
    // The focus, leave, pick, click and button handlers.
    void wireGeneralTab(platform::Form *form, const Rules &rules);

    // The dates the age rule and the entry check compare.
    virtual QDate birthForRules() const { return pickeddateofbirth; }
    virtual QDate entryForRules() const { return pickeddateofentry; }

    void showPhoto(const QImage &image);
    // The file dialog first; Cancel or a file that is not a picture changes nothing.
    bool choosePhoto(const QString &filter);
    // The shipped empty photo; false (reported) when it is missing.
    bool showEmptyPhoto();
    void showMonthViews(bool first, bool second);
    QList<QLineEdit *> generalLineBoxes() const;

    static const QString PhotoFilterAdd;
    static const QString PhotoFilterChange;

private:
    void checkEntryAfterBirth();

    Rules m_rules;
    QImage m_photo;
};

#pragma once

#include "platform/form.h"
#include "records/generaltab.h"
#include "records/imagetab.h"

#include <QDate>
#include <QHash>

class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class SectionTitle;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
namespace platform {
class FlexGrid;
}

// The existing-patient window: one stored patient's general information, clinical chart, tests
// and images. OpenPatient fills the general tab; the other tabs are prepared when they become
// current.
class frmpatientinfo : public platform::Form, public GeneralTab, public ImageTab
{
    Q_OBJECT
public:
    explicit frmpatientinfo(QWidget *parent = nullptr);

    QTabWidget *SSTab1; // the tabs: general, clinical chart, tests, images

public:
    // --- Tab 0, general information (frmpatientinfo.cpp, generaltab.cpp) ---
    // The boxes, combos, photo, indicator, month views and the shared buttons come from
    // GeneralTab; Edit and Delete Record are this window's own.
    QPushButton *cmdedit, *cmddelete;

    // The general tab read-only (as the window opens, and after Save) or editable (after Edit).
    void setGeneralLocked(bool locked);
    // Fills the general tab from a stored row; the photo, insurance and status are the caller's.
    void showGeneralRow(const patientstore::GeneralInfo &g);
    // The shipped empty photo, shown without a word when it is missing.
    void showNoPhoto();
    // Shows a stored photo; false when the file is missing or not a picture.
    bool showStoredPhoto(const QString &storedPath);
    // The general row the window shows, which its Save rewrites.
    qint64 generalRowId() const { return m_generalRowId; }
    void setGeneralRowId(qint64 rowId) { m_generalRowId = rowId; }

public slots:
    void cmdedit_Click();
    void cmdsave_Click();
    void cmddelete_Click();
    void cmdclose_Click();
    void cmdadd_Click();
    void cmdchange_Click();
    void cmdremove_Click();
    void cmdprint_Click();

protected:
    // The age and the entry-date check read the dates the two boxes show.
    QDate birthForRules() const override;
    QDate entryForRules() const override;

private:
    // What a date box holds: the date picked or loaded when it still shows that, else the
    // typed text read by the shared date parser (invalid when unreadable).
    static QDate shownDate(const QLineEdit *box, const QDate &known);
    void wireGeneral();
    qint64 m_generalRowId = 0;

public:
    // --- Tab 1, clinical chart (frmpatientinfo_chart.cpp) ---
    QLabel *lblcpatientname, *lblchartid, *lblcdate, *lblctime;
    SectionTitle *lblcc, *lblpmh, *lblfh, *lblpe, *lblmap, *lblpnafv;
    QPlainTextEdit *txtcc, *txtpmh, *txtfh, *txtpe, *txtmap, *txtpnafv;
    QComboBox *cmbclinicaldata;
    QPlainTextEdit *txtclinicaldata;
    QPushButton *cmdcupdate, *cmdcedit, *cmdcsave, *cmdcclose, *cmdprintc;
    QPushButton *Command8; // "Open Nurse Chart": opens the nurse chart
    QLabel *Image1;        // prints the Chief Complaint section
    QLabel *Image2;        // prints the Past Medical History section
    QLabel *Image3;        // prints the Family History section
    QLabel *Image4;        // prints the Physical Examination section
    QLabel *Image5;        // prints the Progress Notes And Further Visits section
    QLabel *Image6;        // prints the Medication And Prescription section
    QLabel *Image7;        // "Medication Chart": opens the patient's medication chart
    // The sections hold typing or an Insert that Save has not stored yet: the tab is then not
    // reloaded when it becomes current again.
    bool chartChanged() const { return m_chartChanged; }

public slots:
    void cmdcedit_Click();
    void cmdcupdate_Click();
    void cmdcsave_Click();
    void cmdcclose_Click();
    void cmdprintc_Click();
    void Image1_Click();
    void Image2_Click();
    void Image3_Click();
    void Image4_Click();
    void Image5_Click();
    void Image6_Click();
    void Image7_Click();
    void Command8_Click();

private:
    friend class tst_patientchart;
    // The header's patient name: first, middle and last name joined by one blank each.
    QString headerPatientName() const;
    // The patient number of the general tab: its leading digits, 0 without.
    qint64 headerPatientNumber() const;
    void wireChartTab();
    void setChartText(QPlainTextEdit *box, const QString &text);
    bool m_chartChanged = false;
    bool m_fillingChart = false;
    // What each section box held after the last load or Save; while nothing changed since, the
    // box still holds it.
    QHash<const QPlainTextEdit *, QString> m_chartShown;
    // The moment the chart tab was last prepared: the visit's date and time that Save stores.
    QDateTime m_chartOpened;

public:
    // --- Tab 2, tests (frmpatientinfo_tests.cpp) ---
    QLabel *lbltpatientname, *lbltestid, *lbltdate, *lblttime;
    QGroupBox *Frame7;  // "Test Performaed": the tests performed
    QGroupBox *Frame8;  // "Test Suggested": the tests suggested
    QGroupBox *Frame9;  // "Test Result Of Suggested Test": the chosen suggestion's result
    QGroupBox *Frame10; // "Next Suggestion": a test to suggest
    platform::FlexGrid *MSFlexGrid1; // the tests performed
    platform::FlexGrid *MSFlexGrid2; // the tests suggested; a click chooses one for Frame9
    QPushButton *Command1;           // ">": widens the tests performed (Timer1)
    QPushButton *Command6;           // ">": narrows them again (Timer2)
    QPushButton *Command7;           // "<": widens the tests suggested to the left (Timer3)
    QPushButton *Command4;           // ">": narrows them again (Timer4)
    QPushButton *cmdprintp, *cmdprints, *cmdupdate1, *cmdupdate2;
    QTimer *Timer1;       // slides Frame7 wider, a step a tick
    QTimer *Timer2;       // slides Frame7 back
    QTimer *Timer3;       // slides Frame8 wider to the left
    QTimer *Timer4;       // slides Frame8 back
    QDateEdit *DTPicker1; // "Date Of Test" of the result (Frame9)
    QDateEdit *DTPicker2; // "Date Of Test" of the next suggestion (Frame10)
    QLineEdit *txtnameoftest1, *Txttestcenter1, *txtnameoftest2;
    QPlainTextEdit *txttestresult1, *txttestdescription;
    // The sliding lists' geometry in twips (frame and grid of each list).
    int frame7Width = 6615, grid1Width = 6375;
    int frame8Left = 6840, frame8Width = 6615, grid2Left = 120, grid2Width = 6375;
    // The chosen suggestion: the rowid of its stored row, 0 when none is chosen.
    qint64 chosenSuggestion() const { return m_chosenSuggestion; }

public slots:
    void MSFlexGrid2_Click();
    void cmdupdate1_Click();
    void cmdupdate2_Click();
    void Command1_Click();
    void Command6_Click();
    void Command7_Click();
    void Command4_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void cmdprintp_Click();
    void cmdprints_Click();

private:
    void wireTestsTab();
    void placeSlidingLists();
    qint64 m_chosenSuggestion = 0;

public:
    // --- Tab 3, images (frmpatientinfo_images.cpp) ---
    // The viewer, grid, texts and their handlers come from ImageTab; Edit is this window's own.
    QPushButton *Command5; // "Edit": unlocks the image's texts
    bool imageeditmode = false;
    double imagecounter = 1;

    // An imported picture not saved, or image texts typed and not saved: a tab switch keeps it.
    bool imageWorkPending() const;

    // Edits of the general tab since Edit, the chart's and the images' pending work.
    bool holdsUnsavedWork() const override;

public slots:
    void cmdaddnewimage_Click();
    void Command5_Click();
    void cmdsaveimage_Click();
    void cmdcloseimage_Click();
    void cmdprinti_Click();

protected:
    void storedImageChosen() override;

private:
    void fillImageHeader();
    void setImageTextsLocked(bool locked);
    QDateTime m_imageOpened; // the header's date and time, stored with a saved image
    bool m_imageImported = false;
    friend class tst_patientimages;
    // --- end of the tabs ---

public slots:
    void SSTab1_Click(int previousTab);

protected:
    void Form_Load() override;

private:
    void buildGeneralTab(QWidget *page);
    void buildChartTab(QWidget *page);
    void buildTestsTab(QWidget *page);
    void buildImagesTab(QWidget *page);

    // What each tab does when it becomes current.
    void chartTabShown();
    void testsTabShown();
    void imagesTabShown();

    // The load's last step: the grids show the patient in CurrentPatientID.
    void bindTestGrids();
    void bindImageGrid();
};

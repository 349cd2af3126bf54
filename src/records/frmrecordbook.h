#pragma once

#include "platform/form.h"
#include "records/generaltab.h"
#include "records/imagetab.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QSet>

class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class SectionTitle;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
namespace platform {
class FlexGrid;
}

// The new-patient record book: general information, clinical chart, tests and images of one
// new patient, each tab after the general information is saved.
class frmrecordbook : public platform::Form, public GeneralTab, public ImageTab
{
    Q_OBJECT
public:
    explicit frmrecordbook(QWidget *parent = nullptr);

    QTabWidget *SSTab1; // the tabs: general, clinical chart, tests, images

    // Tab 0, general information: the shared tab (GeneralTab) and the book's Reset.
    QPushButton *cmdreset;

    // Tab 1, clinical chart.
    QLabel *lblpnamec, *lblcidc, *lbldatec, *lbltimec;
    QComboBox *cmbclinicalchart;
    QPlainTextEdit *txtclinicalchart;
    QPushButton *cmdinsert;
    QPushButton *Command1; // "Clear": empties txtclinicalchart
    SectionTitle *lblcc, *lblpmh, *lblfh, *lblpe, *lblmap, *lblpnafv;
    QPlainTextEdit *txtchiefcomplaint, *txtpastmedicalhistory, *txtfamilyhistory, *txtphysical,
        *txtmedication, *txtprogress;
    QLabel *Image1; // prints the Chief Complaint section
    QLabel *Image2; // prints the Past Medical History section
    QLabel *Image3; // prints the Family History section
    QLabel *Image4; // prints the Physical Examination section
    QLabel *Image5; // prints the Medication And Prescription section
    QLabel *Image6; // prints the Progress Note And Further Visit section
    QLabel *Image7; // "Medication Chart": opens it, to export into txtmedication
    QPushButton *cmdsavec, *cmdresetc, *cmdclosec, *cmdprintc;

    // Tab 2, tests.
    QLabel *lblpnamet, *lbltidt, *lbldatet, *lbltimet;
    QDateEdit *DTPicker1; // "Date of Test*" of a test performed
    QDateEdit *DTPicker2; // "Date of Test*" of a test suggested
    QLineEdit *txttestnamep, *txttestcenterp, *txttestnames;
    QPlainTextEdit *txttestdescriptionp, *txttestresultp, *txttestdescriptions;
    QPushButton *cmdsavep, *cmdresetp, *cmdprintp, *cmdsaves, *cmdresets, *cmdprints;
    platform::FlexGrid *MSFlexGrid1; // the tests performed
    platform::FlexGrid *MSFlexGrid2; // the tests suggested

    // Tab 3, images: the shared tab (ImageTab).

    // Form state.
    bool generalsaved = false;
    bool clinicalsaved = false;
    // Images saved from this opening of the window; the first gets 0.
    qint64 imagecounter = 0;
    QString photopath;
    // The row the first general Save added; later Saves rewrite it.
    qint64 generalRowId() const { return m_rowId; }
    // Typing on any tab that its Save has not stored.
    bool holdsUnsavedWork() const override;
    // The moment the tab gate wrote the header of tab 1, 2 or 3 (for those tabs' Saves).
    QDateTime headerStamp(int tab) const { return m_headerStamp[tab & 3]; }

public slots:
    void SSTab1_Click(int tab);
    void statusindicator_Click() override;
    void Command1_Click();
    void cmdsave_Click();
    void cmdreset_Click();
    void cmdclose_Click();
    void cmdadd_Click();
    void cmdchange_Click();
    void cmdremove_Click();
    void cmdprint_Click();
    void cmdclosec_Click();
    void cmdcloseimage_Click();
    void cmdinsert_Click();
    void cmdresetc_Click();
    void cmdsavec_Click();
    void cmdsavep_Click();
    void cmdresetp_Click();
    void cmdsaves_Click();
    void cmdresets_Click();
    void cmdaddnewimage_Click();
    void cmdsaveimage_Click();
    void generalChange();
    void chartChange();

protected:
    void Form_Load() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void buildGeneralTab(QWidget *page);
    void buildChartTab(QWidget *page);
    void buildTestsTab(QWidget *page);
    void buildImagesTab(QWidget *page);
    void wireHandlers();
    void requiredRule();
    void setButton(QPushButton *button, bool enabled);

    qint64 m_rowId = 0;
    QDateTime m_headerStamp[4];
    bool m_inGate = false;
    // Buttons whose handlers wait for a window not built yet; they stay disabled.
    QSet<QPushButton *> m_waiting;
    // The chart row the first chart Save added; later Saves rewrite it.
    qint64 m_chartRowId = 0;
    void wireTabs();
};

#pragma once

#include "platform/form.h"

#include <QList>
#include <QPointer>
#include <functional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class LimitedTextEdit;
namespace platform {
class FlexGrid;
}

// The medication chart the physician draws up: one grid row per medication, never stored. It
// prints, and exports its medication names into the chart box of the record window that opened
// it.
class frmmedication : public platform::Form
{
    Q_OBJECT
public:
    explicit frmmedication(QWidget *parent = nullptr);

    // Where Export writes: the opener's medication box, the opener's window (Export is disabled
    // once it is gone) and what the opener does after an export (the patient window enables its
    // chart Save).
    struct ExportTarget
    {
        QPointer<QPlainTextEdit> box;
        QPointer<QWidget> window;
        std::function<void()> afterExport;
    };

    // The openers: unload the chart (discarding it), set MedicationCaller, show an empty chart.
    // "recordbook" and "patientinfo" hand their box; "mnumed" none.
    static frmmedication *openFor(const QString &caller, ExportTarget target = {});

    QLabel *Label1; // "Medication* ": txtmed's caption
    QLineEdit *txtmed;
    QLabel *Label2; // "Date Started*": dtpmeddate's caption
    QDateEdit *dtpmeddate;
    QLabel *Label3; // "Duration* ": txtmedduration's caption
    QLineEdit *txtmedduration;
    QLabel *Label4; // "Dosage Time* ": txtdose's caption
    QLineEdit *txtdose;
    QLabel *Label5; // "Refill no.": txtrefill's caption
    QLineEdit *txtrefill;
    QLabel *Label6; // "Pharmacy no.": txtpharmacy's caption
    QLineEdit *txtpharmacy;
    QLabel *Label7; // "Instruction ": txtinstruction's caption
    LimitedTextEdit *txtinstruction;
    QLabel *Label8; // "Side Effects": txtsideeffect's caption
    LimitedTextEdit *txtsideeffect;
    QPushButton *cmdadd;
    QPushButton *cmddel;
    QPushButton *cmdclose;
    QPushButton *Command1; // "Export to Clinical Chart": into the calling window's section
    QPushButton *cmdprint;
    platform::FlexGrid *MSFlexGrid1; // the patient's medication chart

    // Rows not exported since they were added, or text in the boxes.
    bool holdsUnsavedWork() const override;

public slots:
    void cmdadd_Click();
    void cmddel_Click();
    void cmdclose_Click();
    void Command1_Click();
    void cmdprint_Click();
    void dtpmeddate_Change();

protected:
    void Form_Load() override;

private:
    // The opener's box when the opener is still there and Export may write to it.
    QPlainTextEdit *exportBox() const;
    void targetGone();

    // Beside each chart row below the headers: written into the opener's box by an Export.
    QList<bool> m_exported;
};

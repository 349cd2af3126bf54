#pragma once

#include "platform/form.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class FlexGrid;
}

// The observation window: a nurse writes observations for the patient selected in the search
// list while she reads that patient's medication section. The patient is taken at load and kept
// until the window is unloaded.
class frmnurse : public platform::Form
{
    Q_OBJECT
public:
    explicit frmnurse(QWidget *parent = nullptr);

    // Shows the window for the search list's patient; with no selection answers "No Patient
    // Selected" and opens nothing. False when refused.
    static bool openForSelected();

    std::optional<qint64> patientId() const { return m_patient; }

    QLabel *Label1; // "Name : ": Text1's caption
    QLabel *lblpatient;
    QLineEdit *Text1;                // the nurse's name
    QLabel *Label2;                  // "Medication and Prescription :": Text2's caption
    QPlainTextEdit *Text2;           // the physician's prescriptions, read-only
    QLabel *Label3;                  // "Nurse Chart :": MSFlexGrid1's caption
    platform::FlexGrid *MSFlexGrid1; // the patient's observations so far
    QLabel *Label4;                  // "Nurse Observations : ": Text3's caption
    QPlainTextEdit *Text3;           // the new observation
    QPushButton *Command1;           // "Update": stores the new observation
    QPushButton *Command2;           // "Clear": empties Text3
    QPushButton *Command3;           // "Close": closes the window

    // An observation typed and not stored: Update empties its box.
    bool holdsUnsavedWork() const override;

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Text3_Change();

protected:
    void Form_Load() override;

private:
    std::optional<qint64> m_patient;
};

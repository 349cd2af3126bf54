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

    QLabel *Label1;
    QLabel *lblpatient;
    QLineEdit *Text1;
    QLabel *Label2;
    QPlainTextEdit *Text2;
    QLabel *Label3;
    platform::FlexGrid *MSFlexGrid1;
    QLabel *Label4;
    QPlainTextEdit *Text3;
    QPushButton *Command1; // Update
    QPushButton *Command2; // Clear
    QPushButton *Command3; // Close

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

#pragma once

#include "platform/form.h"

#include <QPointer>
#include <functional>
#include <optional>

class QPushButton;
namespace platform {
class FlexGrid;
}

// The observations of the patient shown in the existing-patient window, in the order they were
// saved, for reading and printing.
class frmnursechart : public platform::Form
{
    Q_OBJECT
public:
    explicit frmnursechart(QWidget *parent = nullptr);

    // The open patient window registers where its patient number comes from (the leading number
    // of its number box); the chart reads it at each load while the owner lives.
    using PatientSource = std::function<qint64()>;
    static void setPatientSource(QObject *owner, PatientSource source);

    std::optional<qint64> patientId() const { return m_patient; }

    platform::FlexGrid *MSFlexGrid1; // the patient's nurse observations
    QPushButton *cmdprint;
    QPushButton *Command3; // "Refresh": loads the chart anew
    QPushButton *Command1; // "Add New": opens the observation window
    QPushButton *Command2; // "Close": closes the window

public slots:
    void cmdprint_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

protected:
    void Form_Load() override;

private:
    std::optional<qint64> m_patient;
};

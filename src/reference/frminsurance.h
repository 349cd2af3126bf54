#pragma once

#include "platform/form.h"
#include "reference/referencetables.h"

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The insurance companies the patient windows offer: one name per row of listinsurance.
class frminsurance : public platform::Form
{
    Q_OBJECT
public:
    explicit frminsurance(QWidget *parent = nullptr);

    QLabel *Label1;        // "Enter Insurance Company": Text1's caption
    QLineEdit *Text1;      // the company to add
    QPushButton *Command1; // "Add": adds Text1's company
    QLabel *lblinsurancecompanies;
    QListWidget *lstinsurance;
    QPushButton *Command2; // "Remove": removes the selected company

    // The row behind each entry of the list, in list order.
    const std::vector<referencetables::InsuranceRow> &rows() const { return m_rows; }

public slots:
    void Command1_Click();
    void Command2_Click();

protected:
    void Form_Load() override;

private:
    // Reads the table again into the list. Throws RuntimeError.
    void refill();

    std::vector<referencetables::InsuranceRow> m_rows;
};

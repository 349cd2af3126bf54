#pragma once

#include "platform/form.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

// Switches type-ahead completion on or off for the session and opens the keyword dictionary.
class frmautocomplete : public platform::Form
{
    Q_OBJECT
public:
    explicit frmautocomplete(QWidget *parent = nullptr);

    QGroupBox *Frame1;   // "Action"
    QRadioButton *ace;   // "Auto Complete Enable"
    QRadioButton *acd;   // "Auto Complete Disable"
    QPushButton *cmdauk; // "Add keyword": opens the keyword list
    QPushButton *cmdc;   // "Close": closes the window

public slots:
    void ace_Click();
    void acd_Click();
    void cmdauk_Click();
    void cmdc_Click();

protected:
    void Form_Load() override;
};

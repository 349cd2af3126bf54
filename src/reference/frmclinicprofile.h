#pragma once

#include "reference/profileform.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

// The clinic profile: the first row of clinical_profile, with the clinic's logo and hours.
class frmclinicprofile : public ProfileForm
{
    Q_OBJECT
public:
    explicit frmclinicprofile(QWidget *parent = nullptr);

    QLineEdit *txtName;
    QPlainTextEdit *txtaddress;
    QLineEdit *Text2;       // "Phone": the first number
    QLineEdit *Text1;       // the second phone number
    QLineEdit *Text3;       // "Email"
    QLineEdit *Text4;       // "Fax"
    QLineEdit *Text5;       // "Doctor(s) Name"
    QPlainTextEdit *Text6;  // "Facilities"
    QPlainTextEdit *Text12; // "Notes"
    QLineEdit *Text7;       // "No. of Beds"
    QTimeEdit *DTPicker3;   // "Emergency Timmings": opening
    QTimeEdit *DTPicker4;   // "Emergency Timmings": closing
    QTimeEdit *DTPicker1;   // "Normal Timings": opening
    QTimeEdit *DTPicker2;   // "Normal Timings": closing
    QLineEdit *Text8;       // "Nurses": how many
    QPlainTextEdit *Text9;  // the nurses' details
    QLineEdit *Text10;      // "Other Staff": how many
    QPlainTextEdit *Text11; // the other staff's details
    QPushButton *Command1;  // "Save": stores the profile
    QPushButton *Command2;  // "Edit": unlocks the boxes and Save
    QPushButton *Command3;  // "Close": closes the window
    QLabel *imglogo;
    QPushButton *cmdcadd;
    QPushButton *cmdcremove;

    // The 14 boxes that lock.
    QList<QWidget *> boxes() const;

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void cmdcadd_Click();
    void cmdcremove_Click();
    void Text2_Change();

protected:
    std::optional<QStringList> readProfile() const override;
    void showProfile(const QStringList &row) override;
    void setEditable(bool editable) override;

private:
    // Save is on while the name or the address holds text.
    void nameRule();
    // Columns 0 to 17 from the window.
    QStringList values() const;
};

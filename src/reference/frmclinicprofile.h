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
    QLineEdit *Text2;       // first phone
    QLineEdit *Text1;       // second phone
    QLineEdit *Text3;       // e-mail
    QLineEdit *Text4;       // fax
    QLineEdit *Text5;       // doctors
    QPlainTextEdit *Text6;  // facilities
    QPlainTextEdit *Text12; // notes
    QLineEdit *Text7;       // beds
    QTimeEdit *DTPicker3;   // emergency opening
    QTimeEdit *DTPicker4;   // emergency closing
    QTimeEdit *DTPicker1;   // normal opening
    QTimeEdit *DTPicker2;   // normal closing
    QLineEdit *Text8;       // nurses
    QPlainTextEdit *Text9;
    QLineEdit *Text10; // other staff
    QPlainTextEdit *Text11;
    QPushButton *Command1; // Save
    QPushButton *Command2; // Edit
    QPushButton *Command3; // Close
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
    void Form_Load() override;

private:
    void lock();
    // Save is on while the name or the address holds text.
    void nameRule();
    // Columns 0 to 17 from the window.
    QStringList values() const;
};

#pragma once

#include "reference/profileform.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The physician profile: the first row of physician_profile, with the physician's photo.
class frmphysicianprofile : public ProfileForm
{
    Q_OBJECT
public:
    explicit frmphysicianprofile(QWidget *parent = nullptr);

    QLineEdit *txtName;
    QLineEdit *txtmidno;
    QPlainTextEdit *txtaddress;
    QLineEdit *txtphonehome;
    QLineEdit *txtphoneoffice;
    QLineEdit *txtmob;
    QLineEdit *txtemail;
    QLineEdit *txtfax;
    QLineEdit *txtqualification;
    QPlainTextEdit *txtspecialization;
    QPlainTextEdit *txtnotes;
    QPushButton *Command5; // "Add": adds a photo
    QPushButton *Command6; // "Remove": removes the photo
    QPushButton *Command7; // "Change": replaces the photo
    QPushButton *Command1; // "Save": stores the profile
    QPushButton *Command2; // "Edit": unlocks the boxes and Save
    QPushButton *cmdreset;
    QPushButton *Command4; // "Close": closes the window
    QLabel *imgphysician;

    // The 11 boxes in column order.
    QList<QWidget *> boxes() const;

public slots:
    void Command1_Click();
    void Command2_Click();
    void cmdreset_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();

protected:
    std::optional<QStringList> readProfile() const override;
    void showProfile(const QStringList &row) override;
    void setEditable(bool editable) override;

private:
    // Any box: Reset; name and MID number, both filled: Save as well.
    void boxChanged(QWidget *box);
};

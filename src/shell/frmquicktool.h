#pragma once

#include "platform/form.h"

class QLabel;
class QLineEdit;
class QListWidget;

// The practice summary panel ("Informer"): the patient count, the five patients added last and
// the clinic's staff and bed numbers. It is filled at each load; windows that change those data
// refresh it by closing it and showing it again.
class frmquicktool : public platform::Form
{
    Q_OBJECT
public:
    explicit frmquicktool(QWidget *parent = nullptr);

    QLabel *Label1;     // "Total Patient Added"
    QLabel *Label2;     // "Recently Added Patient"
    QLabel *Label3;     // "No. of Nurses"
    QLabel *Label4;     // "No. of Other Staff"
    QLabel *Label5;     // "No. of Beds"
    QLineEdit *Text1;   // how many patients are stored
    QListWidget *List1; // the patients added last
    QLineEdit *Text2;   // the clinic's nurses
    QLineEdit *Text3;   // the clinic's other staff
    QLineEdit *Text4;   // the clinic's beds

    // Closes an open panel and shows it again, filled afresh.
    static void refresh();

protected:
    void Form_Load() override;
};

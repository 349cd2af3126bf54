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

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLineEdit *Text1;
    QListWidget *List1;
    QLineEdit *Text2;
    QLineEdit *Text3;
    QLineEdit *Text4;

    // Closes an open panel and shows it again, filled afresh.
    static void refresh();

protected:
    void Form_Load() override;
};

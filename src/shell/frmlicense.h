#pragma once

#include "platform/form.h"

class QTextEdit;

// Shows the licence agreement, license.txt of the program folder. Nothing is saved back.
class frmlicense : public platform::Form
{
    Q_OBJECT
public:
    explicit frmlicense(QWidget *parent = nullptr);

    QTextEdit *rtblicense;

protected:
    void Form_Load() override;
};

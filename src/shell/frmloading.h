#pragma once

#include "platform/form.h"

class QLabel;

// Shown while the session starts; the main window's load closes it.
class frmloading : public platform::Form
{
    Q_OBJECT
public:
    explicit frmloading(QWidget *parent = nullptr);

    QLabel *Picture1; // loading.jpg with "Loading Please Wait..."

protected:
    void Form_Load() override;
};

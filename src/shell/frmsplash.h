#pragma once

#include "platform/form.h"

#include <QTimer>

class QLabel;

// The start-up window: shows for three seconds, then opens the log-in window.
class frmSplash : public platform::Form
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    QLabel *lblProductName;
    QLabel *lblVersion;
    QTimer Timer1;

public slots:
    void Timer1_Timer();

protected:
    void Form_Load() override;
};

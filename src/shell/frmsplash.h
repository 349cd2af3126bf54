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

    // The message for a database file the program refuses at start (damaged, foreign or newer);
    // empty for other failures, which the log-in window reports.
    static QString refusalAtStart(int fault);

public slots:
    void Timer1_Timer();

protected:
    void Form_Load() override;
    void closeEvent(QCloseEvent *e) override;
};

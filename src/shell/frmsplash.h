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
    QLabel *lblWaiting;
    QTimer Timer1; // goes on to the start three seconds after the splash shows
    // While another copy of the program restores into this folder, the start asks again.
    QTimer tmrWait;

    // The message for a database file the program refuses at start (damaged, foreign, newer, or
    // with a schema the program does not make); empty for other failures, which the log-in
    // window reports.
    static QString refusalAtStart(int fault);
    // The message for a patientinfo.mdb the program must not open or create (a folder in its
    // place, an empty file, one it may not read or write, a read-only disk); empty when it is
    // missing or usable.
    static QString fileProblemAtStart();
    // The message for a program folder whose lock file cannot be opened or locked (`error`, the
    // system's error number): what zevra.lock is and how to mend it.
    static QString lockProblemAtStart(int error);

public slots:
    void Timer1_Timer();

protected:
    void Form_Load() override;
    void closeEvent(QCloseEvent *e) override;

private:
    QLabel *m_legal = nullptr;
};

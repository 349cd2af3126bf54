#include "records/waitingprint.h"

#include "records/frmmedication.h"
#include "records/frmnursechart.h"

#include <QPushButton>

// WAITING FOR RequestReport (records): both chart Print buttons go through it with source
// "medication" or "nurse_chart" and no kind. Whoever adds it fills these two slots, enables the
// buttons (drop waitForReportRequest) and deletes this file's list.

void waitForReportRequest(QPushButton *button)
{
    button->setEnabled(false);
}

void frmmedication::cmdprint_Click() {}

void frmnursechart::cmdprint_Click() {}

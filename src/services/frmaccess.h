#pragma once

#include "services/accessdialog.h"

// Re-authentication. Before a patient entry is edited; the caller unlocks the general tab on a
// pass.
class frmaccess : public AccessDialog
{
    Q_OBJECT
public:
    explicit frmaccess(QWidget *parent = nullptr);

    // False when the dialog loads, true after a good check; kept after the dialog has closed.
    static inline bool LoginSucceeded = false;

    // Shows the dialog modally; true when the operation may go on.
    static bool ask() { return askModal<frmaccess>(); }
};

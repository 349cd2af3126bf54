#pragma once

#include "services/accessdialog.h"

// Re-authentication. Before a patient record is deleted; the caller deletes the patient's rows on a
// pass.
class frmaccessdel : public AccessDialog
{
    Q_OBJECT
public:
    explicit frmaccessdel(QWidget *parent = nullptr);

    // False when the dialog loads, true after a good check; kept after the dialog has closed.
    static inline bool LoginSucceeded = false;

    // Shows the dialog modally; true when the operation may go on.
    static bool ask() { return askModal<frmaccessdel>(); }
};

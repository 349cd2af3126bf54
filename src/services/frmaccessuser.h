#pragma once

#include "services/accessdialog.h"

// Re-authentication. Before the account window opens; the caller opens it on a pass.
class frmaccessuser : public AccessDialog
{
    Q_OBJECT
public:
    explicit frmaccessuser(QWidget *parent = nullptr);

    // False when the dialog loads, true after a good check; kept after the dialog has closed.
    static inline bool LoginSucceeded = false;

    // Shows the dialog modally; true when the operation may go on.
    static bool ask() { return askModal<frmaccessuser>(); }
};

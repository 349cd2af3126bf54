#pragma once

#include "services/accessdialog.h"

// Re-authentication. Before the audit log is reset; the caller deletes the log on a pass.
class frmuseraccess : public AccessDialog
{
    Q_OBJECT
public:
    explicit frmuseraccess(QWidget *parent = nullptr);

    // False when the dialog loads, true after a good check; kept after the dialog has closed.
    static inline bool LoginSucceeded = false;

    // Shows the dialog modally; true when the operation may go on.
    static bool ask() { return askModal<frmuseraccess>(); }
};

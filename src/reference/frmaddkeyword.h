#pragma once

#include "reference/frmwordlisteditor.h"

// The keyword dictionary: the general completion table. Its changes reach completion from
// the next log-in, since the session's general word list is filled only then.
class frmaddkeyword : public frmwordlisteditor
{
    Q_OBJECT
public:
    explicit frmaddkeyword(QWidget *parent = nullptr);
};

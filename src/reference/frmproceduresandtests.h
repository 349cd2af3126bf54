#pragma once

#include "reference/frmwordlisteditor.h"

// The medical word list of procedures and tests.
class frmproceduresandtests : public frmwordlisteditor
{
    Q_OBJECT
public:
    explicit frmproceduresandtests(QWidget *parent = nullptr);
};

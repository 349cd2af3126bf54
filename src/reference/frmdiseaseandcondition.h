#pragma once

#include "reference/frmwordlisteditor.h"

// The medical word list of diseases and conditions.
class frmdiseaseandcondition : public frmwordlisteditor
{
    Q_OBJECT
public:
    explicit frmdiseaseandcondition(QWidget *parent = nullptr);
};

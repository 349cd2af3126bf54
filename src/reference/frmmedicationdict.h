#pragma once

#include "reference/frmwordlisteditor.h"

// The medical word list of drug names.
class frmmedicationdict : public frmwordlisteditor
{
    Q_OBJECT
public:
    explicit frmmedicationdict(QWidget *parent = nullptr);
};

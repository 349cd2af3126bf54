#pragma once

#include "reference/frmwordlisteditor.h"

// The medical word list of symptoms and signs.
class Frmsymptomsandsigns : public frmwordlisteditor
{
    Q_OBJECT
public:
    explicit Frmsymptomsandsigns(QWidget *parent = nullptr);
};

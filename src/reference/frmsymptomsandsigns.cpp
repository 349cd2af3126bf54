/*
 * A word list editor run with the Symptoms settings.
 */
#include "reference/frmsymptomsandsigns.h"

Frmsymptomsandsigns::Frmsymptomsandsigns(QWidget *parent)
    : frmwordlisteditor(wordlists::Symptoms, parent)
{
}

/*
 * A word list editor run with the Medications settings.
 */
#include "reference/frmmedicationdict.h"

frmmedicationdict::frmmedicationdict(QWidget *parent)
    : frmwordlisteditor(wordlists::Medications, parent)
{
}

/*
 * Builds the diseases and conditions editor as frmwordlisteditor over wordlists::Diseases.
 */
#include "reference/frmdiseaseandcondition.h"

frmdiseaseandcondition::frmdiseaseandcondition(QWidget *parent)
    : frmwordlisteditor(wordlists::Diseases, parent)
{
}

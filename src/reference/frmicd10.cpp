/*
 * Builds the ICD-10 viewer from frmicdviewer with the Icd10 settings, then aliases its widgets.
 */
#include "reference/frmicd10.h"

frmicd10::frmicd10(QWidget *parent)
    : frmicdviewer(icdviewers::Icd10, parent), rtbicd10(rtbbook), txtsearch2(txtsearch),
      cmdsearch2(cmdsearch), cmdicd10copy(cmdcopy), cmdicd10close(cmdclose),
      cmdabouticd10cm(cmdhelp)
{
}

/*
 * Builds the ICD-9-CM viewer from frmicdviewer with the Icd9cm settings, then aliases its widgets.
 */
#include "reference/frmicd9cm.h"

frmicd9cm::frmicd9cm(QWidget *parent)
    : frmicdviewer(icdviewers::Icd9cm, parent), rtbicd9cm(rtbbook), txtsearch1(txtsearch),
      cmdsearch1(cmdsearch), cmdicdcopy(cmdcopy), cmdicdclose(cmdclose), cmdabouticd9cm(cmdhelp)
{
}

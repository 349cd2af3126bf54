/*
 * A word list editor run with the Procedures settings.
 */
#include "reference/frmproceduresandtests.h"

frmproceduresandtests::frmproceduresandtests(QWidget *parent)
    : frmwordlisteditor(wordlists::Procedures, parent)
{
}

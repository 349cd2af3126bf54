/*
 * Builds the keyword editor as frmwordlisteditor over wordlists::Keywords.
 */
#include "reference/frmaddkeyword.h"

frmaddkeyword::frmaddkeyword(QWidget *parent) : frmwordlisteditor(wordlists::Keywords, parent) {}

/*
 * Builds the re-authentication dialog with the settings for editing a patient.
 */
#include "services/frmaccess.h"

frmaccess::frmaccess(QWidget *parent) : AccessDialog(settingsOf(Guard::EditPatient), parent) {}

/*
 * Builds the re-authentication dialog with the settings for deleting a patient.
 */
#include "services/frmaccessdel.h"

frmaccessdel::frmaccessdel(QWidget *parent) : AccessDialog(settingsOf(Guard::DeletePatient), parent)
{
}

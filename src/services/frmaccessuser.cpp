/*
 * Builds the re-authentication dialog with the settings for the account window.
 */
#include "services/frmaccessuser.h"

frmaccessuser::frmaccessuser(QWidget *parent) : AccessDialog(settingsOf(Guard::UserControl), parent)
{
}

/*
 * Builds the re-authentication dialog with the settings for resetting the audit log.
 */
#include "services/frmuseraccess.h"

frmuseraccess::frmuseraccess(QWidget *parent) : AccessDialog(settingsOf(Guard::ResetLog), parent) {}

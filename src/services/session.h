#pragma once

#include "services/clsautocomplete.h"

#include <QString>
#include <memory>

// The state of the running session. Everything starts empty, zero or off and lives until the
// program ends; nothing of it is saved between runs.
struct Session
{
    // Who logged in. EnteredPassword holds the account's verified hash after a good log-in, never
    // the typed password.
    QString EnteredUser;
    QString EnteredPassword;
    QString AccessUser;
    QString StoredUser;
    QString StoredPassword;
    qint16 FailedAttempts = 0;

    qint64 CurrentPatientID = 0;
    bool PatientActive = false;

    std::unique_ptr<clsAutoComplete> AcGeneral;
    std::unique_ptr<clsAutoComplete> AcImages;
    std::unique_ptr<clsAutoComplete> AcMedication;
    std::unique_ptr<clsAutoComplete> AcClinical;
    std::unique_ptr<clsAutoComplete> AcTests;
    bool AutoCompleteOn = false;

    QString strPrintFrom;
    QString strPrintWhat;
    QString MedicationCaller;
    QString StartingAddress;

    qint16 AutoLogoffIndex = 0;
    qint32 IdleLimit = 0;
    qint32 IdleCount = 0;
    bool AutoLogoffOn = false;
    qint32 BackupLimit = 0;
    qint32 BackupCount = 0;
    bool BackupReminderOn = false;
};

Session &session();
// Tests start each case from a fresh session.
void resetSession();

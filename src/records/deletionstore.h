#pragma once

#include <QStringList>

// Deleting a patient: owns the deletion of a patient's rows from every patient table (generalinfo,
// clinicalinfo, test_performed, test_suggested, images, nurse_observation) and of the pictures no
// row names any more.
namespace patientstore {

// Removes the patient's rows of generalinfo, clinicalinfo, test_performed, test_suggested, images
// and nurse_observation in one transaction. After the commit the picture files those rows named
// (the photo, the clinical images) go, through the picture store: only files inside images/ and
// only those no remaining row of any table names; a file already gone is passed over. Returns the
// files that could not be removed, for one message naming them. Throws RuntimeError
// (NoCurrentRecord when the patient has no general row); nothing is deleted then, no file either.
QStringList deletePatient(qint64 patientId);

} // namespace patientstore

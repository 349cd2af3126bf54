#include "records/patientprocedures.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "records/frmpatientinfo.h"
#include "records/frmrecordbook.h"
#include "records/generalstore.h"
#include "reference/referencetables.h"
#include "reports/frmprintpreview.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QComboBox>

#include <QLineEdit>
#include <QPlainTextEdit>

namespace patientprocedures {

void ClearRecordBook()
{
    frmrecordbook *f = platform::Forms::loaded<frmrecordbook>();
    if (!f)
        return;
    // In this order; each box that held text runs its Change rule.
    f->txtfirstname->setText(QString());
    f->txtmiddlename->setText(QString());
    f->txtlastname->setText(QString());
    f->txtcity->setText(QString());
    f->txtstate->setText(QString());
    f->txtzipcode->setText(QString());
    f->txtcountry->setText(QString());
    f->txtaddress->setPlainText(QString());
    f->txteducation->setText(QString());
    f->txtoccupation->setText(QString());
    f->txtworkphone->setText(QString());
    f->txthomephone->setText(QString());
    f->txtmobileno->setText(QString());
    f->txtfax->setText(QString());
    f->txtemail->setText(QString());
    f->txtdateofbirth->setText(QString());
    f->txtnationality->setText(QString());
    f->txtreffredto->setText(QString());
    f->txtreffredby->setText(QString());
    f->txtdateandtime->setText(QString());
    f->txtnotes->setPlainText(QString());
    f->txtdiagnosis->setPlainText(QString());
    f->setStatusIndicator(true);
    session().PatientActive = true;
}

void OpenPatient(qint64 patientId)
{
    // Read before the window is touched: a failure never leaves another patient's values.
    std::optional<patientstore::StoredPatient> stored;
    try {
        stored = patientstore::readPatient(patientId);
        if (!stored)
            throw RuntimeError(err::NoCurrentRecord, QStringLiteral("no such patient"));
    } catch (const RuntimeError &e) {
        platform::Forms::unload<frmpatientinfo>();
        mainmodule::ReportError(e);
        return;
    }
    frmpatientinfo *f = platform::Forms::show<frmpatientinfo>();
    if (!f || !platform::Forms::loaded<frmpatientinfo>())
        return;
    const patientstore::GeneralInfo &g = stored->row;
    f->showGeneralRow(g);
    const bool photoShown = f->showStoredPhoto(g.photofile);
    if (!photoShown)
        f->showNoPhoto();
    f->cmbinsurance->setEditText(g.insurance);
    f->setStatusIndicator(g.patientstatus);
    services::shell().setPanelText(2, QStringLiteral("Patient : ") + f->txtfirstname->text() +
                                          QLatin1Char(' ') + f->txtmiddlename->text() +
                                          QLatin1Char(' ') + f->txtlastname->text());
    // A row without a photo path has no photo to miss.
    if (!photoShown && !g.photofile.isEmpty())
        mainmodule::ReportError(
            RuntimeError(err::FileNotFound, QStringLiteral("no photo at ") + g.photofile));
}

void UnlockPatientInfo()
{
    if (frmpatientinfo *f = platform::Forms::loaded<frmpatientinfo>())
        f->setGeneralLocked(false);
}

void LockPatientInfo()
{
    if (frmpatientinfo *f = platform::Forms::loaded<frmpatientinfo>())
        f->setGeneralLocked(true);
}

namespace {
// A profile table that cannot be read refuses like an empty one.
bool has(bool (*check)())
{
    try {
        return check();
    } catch (const RuntimeError &) {
        return false;
    }
}
} // namespace

void RequestReport(QWidget *from, const QString &source, const QString &kind)
{
    platform::Forms::unload<frmprintpreview>();
    if (!has(&referencetables::clinicProfileExists)) {
        platform::msgBox(QStringLiteral("fill the clinical profile before printing"),
                         QMessageBox::Ok, platform::Icon::Information);
        return;
    }
    if (!has(&referencetables::physicianProfileExists)) {
        platform::msgBox(QStringLiteral("fill the physician profile before printing"),
                         QMessageBox::Ok, platform::Icon::Information);
        return;
    }
    if (!kind.isEmpty())
        session().strPrintWhat = kind;
    session().strPrintFrom = source;
    frmprintpreview::showFor(from);
}

} // namespace patientprocedures

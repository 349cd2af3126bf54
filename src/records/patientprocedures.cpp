/*
 * Procedures the patient windows call: emptying the record book form, choosing a patient from the
 * shell's list, opening that patient's general information, locking or unlocking it, and asking
 * for a printed report. Every choice or opening asks patientstore::holdersOf how many patients
 * hold the number. When more than one does, choose and OpenPatient go by a general row id instead,
 * and tellShared warns with the holders' names and what is withheld. Store errors are reported
 * through mainmodule, and the procedure then returns without filling a window.
 */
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

// Returns at once when the record book is not loaded. Otherwise it empties each field, then sets
// the status indicator and marks the session's patient as active.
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

namespace {
// A name longer than this keeps LongestName - 1 characters plus an ellipsis: a 75-character name
// shows its first 59 characters and "…".
constexpr int LongestName = 60;

QString nameInMessage(const QString &name)
{
    // simplified() folds line breaks and runs of blanks, so each name takes one line of the
    // message; a blank name becomes "(no name)".
    const QString one = name.simplified();
    if (one.isEmpty())
        return QStringLiteral("(no name)");
    return one.size() > LongestName ? one.left(LongestName - 1) + QChar(0x2026) : one;
}

// Lists the names holders carries, one to a line, and counts the rest: a count of 5 with 3 names
// adds "and 2 more". Then it says what is withheld and asks for the records to be told apart.
QString sharedNumberMessage(qint64 patientId, const patientstore::Holders &holders,
                            Withheld withheld)
{
    QString text =
        QStringLiteral("Patient ID# %1 belongs to more than one patient:\n").arg(patientId);
    for (const QString &name : holders.names)
        text += nameInMessage(name) + QLatin1Char('\n');
    if (holders.count > holders.names.size())
        text += QStringLiteral("and %1 more\n").arg(holders.count - holders.names.size());
    switch (withheld) {
    case Withheld::Everything:
        text += QStringLiteral("\nNothing kept under this number is opened, since it cannot be "
                               "told whose it is.");
        break;
    case Withheld::AllButGeneral:
        text += QStringLiteral("\nOnly the chosen patient's general information is shown, read "
                               "only: the photo, clinical chart, tests, images and nurse "
                               "observations kept under this number cannot be told apart.");
        break;
    case Withheld::Changes:
        text += QStringLiteral("\nNothing kept under this number can be edited or deleted, since "
                               "it cannot be told whose it is.");
        break;
    }
    return text + QStringLiteral("\nThe records must be told apart, each patient given a number "
                                 "of their own, before they are used.");
}

void tellShared(qint64 patientId, const patientstore::Holders &holders, Withheld withheld)
{
    platform::msgBox(sharedNumberMessage(patientId, holders, withheld), QMessageBox::Ok,
                     platform::Icon::Warning);
}
} // namespace

// Returns true, refusing, when the holders cannot be read (the error is already reported) or when
// two or more patients hold the number, after warning. It returns false only when fewer than two
// hold it.
bool refusedAsShared(qint64 patientId, Withheld withheld)
{
    patientstore::Holders holders;
    if (!mainmodule::reported([&] { holders = patientstore::holdersOf(patientId); }))
        return true;
    if (holders.count < 2)
        return false;
    tellShared(patientId, holders, withheld);
    return true;
}

// One holder gives the id with row id 0. With several holders, only OwnRowOnly looks for the
// general row listed under the row's names; any other SharedNumber leaves rowId at 0, so several
// holders then always refuse.
std::optional<ChosenPatient> choose(const services::ListedPatient &row, SharedNumber shared)
{
    if (!row.patientId) {
        // A number another program stored that is no whole number opens nobody, and never
        // another patient.
        mainmodule::ReportError(
            RuntimeError(err::NoCurrentRecord, QStringLiteral("the row's number is no number")));
        return std::nullopt;
    }
    const qint64 id = *row.patientId;
    patientstore::Holders holders;
    qint64 rowId = 0;
    if (!mainmodule::reported([&] {
            holders = patientstore::holdersOf(id);
            if (holders.count > 1 && shared == SharedNumber::OwnRowOnly)
                rowId = patientstore::rowListedAs(id, row.names);
        }))
        return std::nullopt;
    // rowId is still 0 here when no row was looked up or when rowListedAs gave 0; either way
    // nobody is chosen, and everything is withheld.
    if (holders.count > 1 && rowId == 0) {
        tellShared(id, holders, Withheld::Everything);
        return std::nullopt;
    }
    return ChosenPatient{id, rowId};
}

std::optional<ChosenPatient> SelectedPatient(SharedNumber shared)
{
    const std::optional<services::ListedPatient> picked = services::shell().selectedPatient();
    // With nothing picked, the user is warned and the shell is told, so it can react to the
    // missing selection.
    if (!picked) {
        platform::msgBox(QStringLiteral("No Patient Selected"), QMessageBox::Ok,
                         platform::Icon::Warning);
        services::shell().noPatientSelected();
        return std::nullopt;
    }
    return choose(*picked, shared);
}

// With a row id, reads that general row. Without one, it reads by number only when fewer than two
// hold it, so a shared number never opens an arbitrary holder's row.
void OpenPatient(qint64 patientId, qint64 rowId)
{
    // Read before the window is touched: a failure never leaves another patient's values.
    std::optional<patientstore::StoredPatient> stored;
    patientstore::Holders holders;
    try {
        holders = patientstore::holdersOf(patientId);
        if (rowId != 0) {
            if (const auto row = patientstore::readGeneralRow(rowId))
                stored = patientstore::StoredPatient{rowId, *row};
        } else if (holders.count < 2) {
            stored = patientstore::readPatient(patientId);
        }
        // Several holders and nothing read: the patient window is closed rather than left showing
        // earlier values.
        if (holders.count > 1 && !stored) {
            platform::Forms::unload<frmpatientinfo>();
            tellShared(patientId, holders, Withheld::Everything);
            return;
        }
        // The row named must still be this number's.
        if (!stored || stored->row.patientId != patientId)
            throw RuntimeError(err::NoCurrentRecord, QStringLiteral("no such patient"));
    } catch (const RuntimeError &e) {
        platform::Forms::unload<frmpatientinfo>();
        mainmodule::ReportError(e);
        return;
    }
    // The window is checked as loaded again after show, since showing it may not leave it loaded.
    frmpatientinfo *f = platform::Forms::show<frmpatientinfo>();
    if (!f || !platform::Forms::loaded<frmpatientinfo>())
        return;
    // For a shared number the photo is never shown, and the general information is shown before
    // the AllButGeneral warning.
    const bool shared = holders.count > 1;
    const patientstore::GeneralInfo &g = stored->row;
    f->showGeneralRow(g);
    f->setGeneralRowId(stored->rowId);
    // The photo of a number several patients hold is kept under that number as well.
    const bool photoShown = !shared && f->showStoredPhoto(g.photofile);
    if (!photoShown)
        f->showNoPhoto();
    f->cmbinsurance->setEditText(g.insurance);
    f->setStatusIndicator(g.patientstatus);
    // Panel 2 is built from the form's name boxes, which showGeneralRow has just filled.
    services::shell().setPanelText(2, QStringLiteral("Patient : ") + f->txtfirstname->text() +
                                          QLatin1Char(' ') + f->txtmiddlename->text() +
                                          QLatin1Char(' ') + f->txtlastname->text());
    if (shared) {
        tellShared(patientId, holders, Withheld::AllButGeneral);
        return;
    }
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
    // Any RuntimeError from the check counts as a missing profile.
    try {
        return check();
    } catch (const RuntimeError &) {
        return false;
    }
}
} // namespace

// Closes any open print preview first. Both the clinic and the physician profiles must exist
// before printing. An empty kind keeps the last strPrintWhat, while strPrintFrom is always
// replaced by source.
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

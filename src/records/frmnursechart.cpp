/*
 * Shows one patient's nurse observations in a read-only grid, with Print, Refresh, Add New and
 * Close. At each load the patient number comes from a source that a patient window registers
 * through setPatientSource, held as a guarded owner plus a callback. When no live source is
 * registered, the number comes from one carried over by Refresh. A number held by more than one
 * patient is dropped, and the chart then shows only its header row. Refresh stores the current
 * patient, unloads the window and shows it again, so Form_Load runs afresh and uses the carried
 * number once.
 */
#include "records/frmnursechart.h"

#include "platform/controls.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "records/frmnurse.h"
#include "records/nursegrid.h"
#include "records/nursestore.h"
#include "records/patientprocedures.h"
#include "services/mainmodule.h"

#include <QPushButton>

using platform::control;

namespace {
constexpr int ClientWidth = 6735;
constexpr int ClientHeight = 6120;

// A QPointer turns null when the registering window is destroyed, so the source is then ignored
// even though the callback is still stored.
QPointer<QObject> g_sourceOwner;
frmnursechart::PatientSource g_source;
// The patient a Refresh carries over to the next load when no patient window supplies one.
std::optional<qint64> g_carried;
} // namespace

// A later call replaces the earlier owner and source: there is a single registration, shared by
// every chart window.
void frmnursechart::setPatientSource(QObject *owner, PatientSource source)
{
    g_sourceOwner = owner;
    g_source = std::move(source);
}

frmnursechart::frmnursechart(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmnursechart"));
    setWindowTitle(QStringLiteral("Nurse Chart"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(ClientWidth, ClientHeight);

    MSFlexGrid1 = control<platform::FlexGrid>(this, "MSFlexGrid1", 120, 120, 6495, 5295);
    nursegrid::setUp(MSFlexGrid1, nursegrid::Time::OneLine);

    cmdprint =
        control<QPushButton>(this, "cmdprint", QStringLiteral("&Print"), 120, 5520, 1335, 495);
    Command3 =
        control<QPushButton>(this, "Command3", QStringLiteral("&Refresh"), 2040, 5520, 1455, 495);
    Command1 =
        control<QPushButton>(this, "Command1", QStringLiteral("&Add New"), 3600, 5520, 1455, 495);
    Command2 =
        control<QPushButton>(this, "Command2", QStringLiteral("&Close"), 5160, 5520, 1455, 495);
    for (QPushButton *b : {cmdprint, Command3, Command1, Command2})
        b->setAutoDefault(false);
    setTabOrder(cmdprint, Command3);
    setTabOrder(Command3, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, MSFlexGrid1);

    connect(cmdprint, &QPushButton::clicked, this, &frmnursechart::cmdprint_Click);
    connect(Command1, &QPushButton::clicked, this, &frmnursechart::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmnursechart::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmnursechart::Command3_Click);
}

void frmnursechart::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(ClientWidth, ClientHeight);
    placeFromMain(3060, 0);

    // A live registered source wins over the carried number, even on the load that directly
    // follows a Refresh.
    if (g_sourceOwner && g_source)
        m_patient = g_source();
    else
        m_patient = g_carried;
    // Cleared at every load, so a carried number serves only the very next load and never a later
    // opening.
    g_carried.reset();
    // The observations are kept under the number alone.
    if (m_patient &&
        patientprocedures::refusedAsShared(*m_patient, patientprocedures::Withheld::Everything))
        m_patient.reset();

    try {
        const QStringList columns = recordstables::nurseObservationColumns();
        // Both bounds hold: if the table reports fewer than four columns, only that many headers
        // are written.
        for (int c = 0; c < 4 && c < columns.size(); ++c)
            MSFlexGrid1->setTextMatrix(0, c, columns.at(c));
        // Without a patient the chart shows only its header row; patient 0 is nobody.
        if (!m_patient)
            return;
        nursegrid::fill(MSFlexGrid1, *m_patient, nursegrid::Time::OneLine);
    } catch (const RuntimeError &e) {
        // A failure partway through the fill cuts the grid back to its header row, so no
        // half-filled chart stays on screen.
        MSFlexGrid1->setRows(1);
        mainmodule::ReportError(e);
    }
}

void frmnursechart::Command1_Click()
{
    // The result is not used here. The observation window takes the search list's patient, which
    // need not be the one this chart shows.
    frmnurse::openForSelected();
}

void frmnursechart::Command2_Click()
{
    unloadForm();
}

void frmnursechart::Command3_Click()
{
    // Unload and show again, so that the load runs anew; the chart's own patient stays when no
    // patient window is open to name one.
    g_carried = m_patient;
    // The patient is stored before the unload, because show builds a fresh window whose Form_Load
    // reads g_carried.
    unloadForm();
    platform::Forms::show<frmnursechart>();
}

void frmnursechart::cmdprint_Click()
{
    patientprocedures::RequestReport(this, QStringLiteral("nurse_chart"));
}

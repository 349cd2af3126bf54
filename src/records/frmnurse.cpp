#include "records/frmnurse.h"

#include "platform/controls.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/chartstore.h"
#include "records/generalstore.h"
#include "records/nursegrid.h"
#include "records/nursestore.h"
#include "records/patientprocedures.h"
#include "services/mainmodule.h"
#include "services/shellservices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::control;

namespace {
constexpr int ClientWidth = 5055;
constexpr int ClientHeight = 9600;
const char *const Headers[] = {"Name of Nurse", "Patient ID", "Time", "Observations"};
} // namespace

frmnurse::frmnurse(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmnurse"));
    setWindowTitle(QStringLiteral("Nurse Observation Chart"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(ClientWidth, ClientHeight);

    Label1 = control<QLabel>(this, "Label1", QStringLiteral("Name : "), 120, 240, 1575, 255);
    // Add New may open this window for another patient than the nurse chart's: the name says
    // whose record she writes in.
    lblpatient = control<QLabel>(this, "lblpatient", QString(), 1800, 240, 3135, 255);
    lblpatient->setTextFormat(Qt::PlainText);
    Text1 = control<QLineEdit>(this, "Text1", 120, 600, 4815, 375);
    Text1->setToolTip(QStringLiteral("Enter nurse name"));
    Label1->setBuddy(Text1);

    Label2 = control<QLabel>(this, "Label2", QStringLiteral("Medication and Prescription :"), 120,
                             1200, 4815, 255);
    Text2 = control<QPlainTextEdit>(this, "Text2", 120, 1560, 4815, 2055);
    // Read-only rather than disabled, so that it scrolls to the newest prescriptions at its end.
    Text2->setReadOnly(true);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setToolTip(QStringLiteral("List of medication and prescription given by physician"));
    Label2->setBuddy(Text2);

    Label3 = control<QLabel>(this, "Label3", QStringLiteral("Nurse Chart :"), 120, 3840, 1335, 255);
    MSFlexGrid1 = control<platform::FlexGrid>(this, "MSFlexGrid1", 120, 4200, 4815, 2895);
    // The grid is narrow: the time shows its date above its time.
    nursegrid::setUp(MSFlexGrid1, nursegrid::Time::DateAboveTime);
    Label3->setBuddy(MSFlexGrid1);

    Label4 = control<QLabel>(this, "Label4", QStringLiteral("Nurse Observations : "), 120, 7320,
                             4815, 375);
    Text3 = control<QPlainTextEdit>(this, "Text3", 120, 7680, 4815, 1215);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setToolTip(QStringLiteral("enter nurse observation"));
    Text3->setTabChangesFocus(true);
    Label4->setBuddy(Text3);

    Command1 =
        control<QPushButton>(this, "Command1", QStringLiteral("&Update"), 360, 9000, 1335, 495);
    Command2 =
        control<QPushButton>(this, "Command2", QStringLiteral("&Clear"), 1800, 9000, 1335, 495);
    Command3 =
        control<QPushButton>(this, "Command3", QStringLiteral("Cl&ose"), 3240, 9000, 1335, 495);
    for (QPushButton *b : {Command1, Command2, Command3})
        b->setAutoDefault(false);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, MSFlexGrid1);
    setTabOrder(MSFlexGrid1, Text3);
    setTabOrder(Text3, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);

    connect(Command1, &QPushButton::clicked, this, &frmnurse::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmnurse::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmnurse::Command3_Click);
    connect(Text3, &QPlainTextEdit::textChanged, this, &frmnurse::Text3_Change);
}

bool frmnurse::openForSelected()
{
    // The observations are kept under the number alone: a number more than one patient holds
    // opens none.
    if (!patientprocedures::SelectedPatient(patientprocedures::SharedNumber::Refused))
        return false;
    platform::Forms::show<frmnurse>();
    return true;
}

void frmnurse::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(ClientWidth, ClientHeight);
    placeFromMain(3060, 0);
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    for (int c = 0; c < 4; ++c)
        MSFlexGrid1->setTextMatrix(0, c, QString::fromLatin1(Headers[c]));

    const auto picked = services::shell().selectedPatient();
    m_patient = picked ? picked->patientId : std::nullopt;
    if (!m_patient)
        return;
    try {
        // Nobody's observations under a number more than one patient holds (openForSelected,
        // the way the program opens the window, says why).
        if (patientstore::holdersOf(*m_patient).count > 1) {
            m_patient.reset();
            return;
        }
        // A long name is shortened to the label's width; the whole of it is the tool tip.
        const QString whose = QStringLiteral("Patient : ") + QString::number(*m_patient) +
                              QLatin1Char('-') + recordstables::patientName(*m_patient);
        lblpatient->setText(lblpatient->fontMetrics().elidedText(
            whose, Qt::ElideRight, lblpatient->contentsRect().width()));
        lblpatient->setToolTip(whose);
        Text2->setPlainText(recordstables::firstMedicationSection(*m_patient));
        nursegrid::fill(MSFlexGrid1, *m_patient, nursegrid::Time::DateAboveTime);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void frmnurse::Command1_Click()
{
    const auto refuse = [](const QString &text) {
        platform::msgBox(text, QMessageBox::Ok, platform::Icon::Warning);
    };
    if (Text1->text().isEmpty())
        return refuse(QStringLiteral("please enter the name"));
    if (Text3->toPlainText().isEmpty())
        return refuse(QStringLiteral("Please enter the observation"));
    if (!m_patient)
        return refuse(QStringLiteral("No Patient Selected"));

    // The row is stored first; the grid shows only what the table holds.
    recordstables::NurseObservation row;
    row.nurseName = Text1->text();
    row.patientId = *m_patient;
    const QDateTime stamp = platform::now();
    row.time = QDateTime(stamp.date(),
                         QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
    row.observation = Text3->toPlainText();
    try {
        recordstables::appendNurseObservation(row);
    } catch (const RuntimeError &) {
        return refuse(QStringLiteral("The observation could not be saved. Please try again."));
    }

    nursegrid::setRow(MSFlexGrid1, MSFlexGrid1->appendRow(), row, nursegrid::Time::DateAboveTime);
    Text3->clear();
}

bool frmnurse::holdsUnsavedWork() const
{
    return !Text3->toPlainText().isEmpty();
}

void frmnurse::Command2_Click()
{
    Text3->clear();
}

void frmnurse::Command3_Click()
{
    unloadForm();
}

void frmnurse::Text3_Change()
{
    // Enabled by the first text; emptying the box disables nothing.
    if (!Text3->toPlainText().isEmpty()) {
        Command1->setEnabled(true);
        Command2->setEnabled(true);
    }
}

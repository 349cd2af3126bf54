/*
 * Builds and runs the clinical chart tab of the patient window: six section boxes of previous
 * visits, a current-visit entry line with a section chooser, and the save, print and chart
 * buttons. chartTabShown loads the stored chart for the general tab's patient number through
 * setChartText, which records each box's loaded text in m_chartShown and raises m_fillingChart so
 * that the load does not count as a change. Later typing or an Insert sets m_chartChanged; while
 * it is set, a tab switch leaves the boxes alone, until cmdcsave_Click stores all six sections in
 * column order and clears it. Each print button and icon requests one named report.
 */
#include "records/frmpatientinfo.h"

#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/chartstore.h"
#include "records/frmmedication.h"
#include "records/frmnursechart.h"
#include "records/patientprocedures.h"
#include "records/patientsearch.h"
#include "records/recordicons.h"
#include "records/sectiontitle.h"
#include "services/auocomplete.h"
#include "services/clsautocomplete.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::control;
using platform::msgBox;

namespace {
// A titled frame holding one plain-text value label, inset 120 twips on each side; a 5040-wide
// frame, for example, gets a 4800-wide label. Plain text keeps a stored name from being read as
// markup.
QLabel *headerValue(QWidget *page, const char *frameName, const char *title, const char *name,
                    int left, int width)
{
    auto *frame =
        control<QGroupBox>(page, frameName, QString::fromLatin1(title), left, 60, width, 615);
    auto *value = control<QLabel>(frame, name, 120, 270, width - 240, 285);
    value->setTextFormat(Qt::PlainText);
    return value;
}

// The entry stamp: short date, two blanks, the time.
QString entryStamp(const QDateTime &when)
{
    return platform::shortDate(when.date()) + QStringLiteral("  ") +
           platform::longTime(when.time());
}

// Every print on this tab goes through the report procedure under the "patientinfo" source, with
// only the kind naming what to print.
void requestReport(frmpatientinfo *from, const char *kind)
{
    patientprocedures::RequestReport(from, QStringLiteral("patientinfo"),
                                     QString::fromLatin1(kind));
}
} // namespace

// The tab's widgets are all created here before wireChartTab connects them, so the wiring finds
// every pointer set.
void frmpatientinfo::buildChartTab(QWidget *page)
{
    lblcpatientname =
        headerValue(page, "fraCPatientName", "Patient Name", "lblcpatientname", 120, 5040);
    lblchartid = headerValue(page, "fraChartID", "Chart ID", "lblchartid", 5280, 2520);
    lblcdate = headerValue(page, "fraCDate", "Date", "lblcdate", 7920, 2640);
    lblctime = headerValue(page, "fraCTime", "Time", "lblctime", 10680, 2775);

    auto *previous = control<QGroupBox>(page, "fraPreviousVisits",
                                        QStringLiteral("Previous Visits"), 120, 720, 13335, 6780);
    // Three rows of two boxes; each print icon stands above the inner end of its box.
    const auto section = [previous](SectionTitle *&title, const char *titleName,
                                    QPlainTextEdit *&box, const char *boxName, QLabel *&icon,
                                    const char *iconName, const char *what, bool right, int row) {
        // Each row is 2160 twips below the last; row 2, for example, puts its box at top 4800, its
        // title at 4500 and its print icon at 4440.
        const int left = right ? 6960 : 120;
        const int top = 480 + row * 2160;
        box = control<QPlainTextEdit>(previous, boxName, left, top, 6255, 1815);
        box->setReadOnly(true);
        box->setTabChangesFocus(true);
        title = control<SectionTitle>(previous, titleName, right ? 7395 : 120, top - 300,
                                      right ? 5700 : 5280, 285);
        icon = recordicons::make(previous, iconName, right ? 6960 : 6000, top - 360,
                                 recordicons::printer(), QString());
        recordwidgets::showSectionTitle(title, box, icon, QString::fromLatin1(what));
    };
    section(lblcc, "lblcc", txtcc, "txtcc", Image1, "Image1", "Chief Complaint", false, 0);
    section(lblpmh, "lblpmh", txtpmh, "txtpmh", Image2, "Image2", "Past Medical History", true, 0);
    section(lblfh, "lblfh", txtfh, "txtfh", Image3, "Image3", "Family History", false, 1);
    section(lblpe, "lblpe", txtpe, "txtpe", Image4, "Image4", "Physical Examination", true, 1);
    section(lblmap, "lblmap", txtmap, "txtmap", Image6, "Image6", "Medication And Prescription",
            false, 2);
    section(lblpnafv, "lblpnafv", txtpnafv, "txtpnafv", Image5, "Image5",
            "Progress Notes And Further Visits", true, 2);
    // The medication chart's icon stands left of the medication section's print icon.
    Image7 = recordicons::make(previous, "Image7", 5520, 4440, recordicons::medication(),
                               QStringLiteral("Medication Chart"));
    // Image7 gets the same top as the medication print icon (row 2, 4800 - 360) and sits 480 twips
    // left of it at 6000.
    platform::place(Image7, 5520, 4440, 360, 360);
    // The medication title is sized to 5280 twips here, so from its left of 120 it ends at 5400,
    // short of Image7 at 5520.
    lblmap->resize(platform::px(5280), lblmap->height());

    auto *current = control<QGroupBox>(page, "fraCurrentVisit", QStringLiteral("Current Visit"),
                                       120, 7560, 13335, 1380);
    cmbclinicaldata = control<QComboBox>(current, "cmbclinicaldata", 120, 360, 3000, 315);
    cmbclinicaldata->setAccessibleName(QStringLiteral("Section"));
    txtclinicaldata = control<QPlainTextEdit>(current, "txtclinicaldata", 3240, 300, 8400, 960);
    txtclinicaldata->setTabChangesFocus(true);
    txtclinicaldata->setAccessibleName(QStringLiteral("Clinical detail"));
    cmdcupdate = control<QPushButton>(current, "cmdcupdate", QStringLiteral("I&nsert"), 11760, 300,
                                      1440, 420);

    const auto button = [page](const char *name, const char *text, int left, int width) {
        return control<QPushButton>(page, name, QString::fromLatin1(text), left, 9060, width, 420);
    };
    cmdcedit = button("cmdcedit", "E&dit", 120, 1440);
    cmdcsave = button("cmdcsave", "&Save", 1680, 1440);
    cmdcclose = button("cmdcclose", "&Close", 3240, 1440);
    cmdprintc = button("cmdprintc", "&Print All", 4800, 1440);
    Command8 = button("Command8", "Open Nurse Chart", 11415, 2040);
    // With auto-default off, Enter in a section box does not press one of these buttons.
    for (QPushButton *b : {cmdcupdate, cmdcedit, cmdcsave, cmdcclose, cmdprintc, Command8})
        b->setAutoDefault(false);
    // Save stays off until Edit, an Insert or a medication export gives it something to store.
    cmdcsave->setEnabled(false);
    wireChartTab();
}

void frmpatientinfo::wireChartTab()
{
    // Only the six section boxes mark the chart changed, and only for edits made outside
    // setChartText, which raises m_fillingChart around its own writes.
    for (QPlainTextEdit *box : {txtcc, txtpmh, txtfh, txtpe, txtmap, txtpnafv})
        connect(box, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_fillingChart)
                m_chartChanged = true;
        });
    connect(cmdcedit, &QPushButton::clicked, this, &frmpatientinfo::cmdcedit_Click);
    connect(cmdcupdate, &QPushButton::clicked, this, &frmpatientinfo::cmdcupdate_Click);
    connect(cmdcsave, &QPushButton::clicked, this, &frmpatientinfo::cmdcsave_Click);
    connect(cmdcclose, &QPushButton::clicked, this, &frmpatientinfo::cmdcclose_Click);
    connect(cmdprintc, &QPushButton::clicked, this, &frmpatientinfo::cmdprintc_Click);
    connect(Command8, &QPushButton::clicked, this, &frmpatientinfo::Command8_Click);
    recordicons::whenClicked(Image1, [this] { Image1_Click(); });
    recordicons::whenClicked(Image2, [this] { Image2_Click(); });
    recordicons::whenClicked(Image3, [this] { Image3_Click(); });
    recordicons::whenClicked(Image4, [this] { Image4_Click(); });
    recordicons::whenClicked(Image5, [this] { Image5_Click(); });
    recordicons::whenClicked(Image6, [this] { Image6_Click(); });
    recordicons::whenClicked(Image7, [this] { Image7_Click(); });
    // The nurse chart reads its patient from this window's number box while the window lives.
    frmnursechart::setPatientSource(this, [this] { return headerPatientNumber(); });
}

QString frmpatientinfo::headerPatientName() const
{
    // Blank middle names still leave two blanks between first and last name; nothing is trimmed.
    return txtfirstname->text() + QLatin1Char(' ') + txtmiddlename->text() + QLatin1Char(' ') +
           txtlastname->text();
}

qint64 frmpatientinfo::headerPatientNumber() const
{
    // The chart is keyed by the number read from the patient box's leading digits, so text after
    // the digits does not change which chart loads.
    return patientsearch::patientNumberOf(txtpatientid->text());
}

void frmpatientinfo::setChartText(QPlainTextEdit *box, const QString &text)
{
    // The same text again keeps the reader's place in the box (and costs no new layout).
    const auto shown = m_chartShown.constFind(box);
    // A box with no entry in m_chartShown is always filled.
    if (shown != m_chartShown.cend() && *shown == text)
        return;
    m_fillingChart = true;
    box->setPlainText(text);
    m_fillingChart = false;
    m_chartShown.insert(box, text);
}

// Runs each time the chart tab becomes current, reloading the stored chart unless unsaved work is
// present.
void frmpatientinfo::chartTabShown()
{
    // Typing or an Insert not saved yet stays as it is, with its header and its Save.
    if (m_chartChanged)
        return;
    // The time stamped here is what the header shows and what a later Save stores as the visit's
    // moment.
    m_chartOpened = platform::now();
    lblcdate->setText(platform::shortDate(m_chartOpened.date()));
    lblctime->setText(platform::longTime(m_chartOpened.time()));
    cmdcsave->setEnabled(false);
    // The stored chart's name and number replace the general tab's; each label is set once.
    std::optional<patientstore::StoredChart> chart;
    // A failed read still fills the header from the general tab and leaves the section boxes
    // holding whatever they showed before.
    try {
        chart = patientstore::readChart(headerPatientNumber());
    } catch (const RuntimeError &e) {
        lblcpatientname->setText(headerPatientName());
        lblchartid->setText(txtpatientid->text());
        mainmodule::ReportError(e);
        return;
    }
    lblcpatientname->setText(chart ? chart->patientname : headerPatientName());
    lblchartid->setText(chart ? QString::number(chart->chartid) : txtpatientid->text());
    // Without a stored chart the boxes keep their previous text and the error is reported instead
    // of loading empty sections.
    if (!chart) {
        mainmodule::ReportError(
            RuntimeError(err::NoCurrentRecord, QStringLiteral("the patient has no chart")));
        return;
    }
    // Column order: cc, fh, map, pmh, pe, pnafv.
    QPlainTextEdit *const boxes[] = {txtcc, txtfh, txtmap, txtpmh, txtpe, txtpnafv};
    // A chart with fewer than six sections fills the remaining boxes with empty text, because
    // QList::value returns a default string for an index out of range.
    for (int i = 0; i < 6; ++i)
        setChartText(boxes[i], chart->sections.value(i));
    // Filling through setChartText did not raise the flag; clearing it again marks the loaded
    // state as the baseline.
    m_chartChanged = false;
}

// Unlocks only the six section boxes; the header labels stay read-only.
void frmpatientinfo::cmdcedit_Click()
{
    for (QPlainTextEdit *box : {txtcc, txtfh, txtmap, txtpmh, txtpe, txtpnafv})
        box->setReadOnly(false);
    cmdcsave->setEnabled(true);
}

void frmpatientinfo::cmdcupdate_Click()
{
    // Save is enabled before the empty check, so an empty Insert still leaves Save on.
    cmdcsave->setEnabled(true);
    const QString entry = txtclinicaldata->toPlainText();
    if (entry.isEmpty()) {
        msgBox(QStringLiteral("please enter the clinical detail"), QMessageBox::Ok,
               platform::Icon::Information);
        return;
    }
    // The chooser lists the titles in section order: its position names the section, so equal
    // or renamed titles still reach the section the user picked.
    QPlainTextEdit *const sections[] = {txtcc, txtpmh, txtfh, txtpe, txtmap, txtpnafv};
    const int at = cmbclinicaldata->currentIndex();
    if (at >= 0 && at < 6) {
        QPlainTextEdit *box = sections[at];
        const QString old = box->toPlainText();
        // The stamp line precedes the entry: a short date, two blanks and the time, then a newline
        // and the text; an existing box gets one newline before the new stamp.
        const QString stamped = entryStamp(platform::now()) + QLatin1Char('\n') + entry;
        // setPlainText works on a read-only box, and since m_fillingChart is false its textChanged
        // marks the chart changed, so the Insert survives a tab switch until saved.
        box->setPlainText(old.isEmpty() ? stamped : old + QLatin1Char('\n') + stamped);
        box->moveCursor(QTextCursor::End);
    }
    // A failure to store the word for completion is reported but does not undo the entry already
    // added to the section.
    try {
        Auocomplete::AddClinicalWord(entry);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    // The session's completion list is updated only when one exists.
    if (clsAutoComplete *list = session().AcClinical.get())
        list->AddItem(entry);
    // The entry line is cleared only after a successful append, so an empty entry leaves nothing
    // to clear.
    txtclinicaldata->setPlainText(QString());
}

void frmpatientinfo::cmdcsave_Click()
{
    // Chief Complaint is the only section required; the others may be empty.
    if (txtcc->toPlainText().isEmpty()) {
        msgBox(QStringLiteral("'*' fields are required..."), QMessageBox::Ok,
               platform::Icon::Warning);
        txtcc->setFocus();
        return;
    }
    patientstore::ChartRow chart;
    chart.patientname = lblcpatientname->text();
    // The chart id is read back from the header label's leading digits, which is either the stored
    // chart id or the general tab's patient number.
    chart.chartid = patientsearch::patientNumberOf(lblchartid->text());
    // An invalid open time means the tab was never prepared, so the save moment stands in for it.
    chart.opened = m_chartOpened.isValid() ? m_chartOpened : platform::now();
    // Sections are appended in the same column order chartTabShown reads them in: cc, fh, map,
    // pmh, pe, pnafv.
    for (QPlainTextEdit *box : {txtcc, txtfh, txtmap, txtpmh, txtpe, txtpnafv})
        chart.sections.append(box->toPlainText());
    try {
        patientstore::saveChartOf(chart);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        // On failure the boxes stay editable, Save stays on and m_chartChanged stays set, so the
        // work is kept for another try.
        return;
    }
    m_chartChanged = false;
    for (QPlainTextEdit *box : {txtcc, txtfh, txtmap, txtpmh, txtpe, txtpnafv})
        m_chartShown.insert(box, box->toPlainText());
    // Other open windows are told the patient data changed before the confirmation box blocks.
    emit services::shell().patientsChanged();
    msgBox(QStringLiteral("Clinical Data Saved"), QMessageBox::Ok, platform::Icon::Information);
    for (QPlainTextEdit *box : {txtcc, txtfh, txtmap, txtpmh, txtpe, txtpnafv})
        box->setReadOnly(true);
    cmdcsave->setEnabled(false);
}

void frmpatientinfo::cmdcclose_Click()
{
    unloadForm();
}

void frmpatientinfo::cmdprintc_Click()
{
    requestReport(this, "clinicalall");
}

void frmpatientinfo::Image1_Click()
{
    requestReport(this, "clinicalcc");
}

void frmpatientinfo::Image2_Click()
{
    requestReport(this, "clinicalpmh");
}

void frmpatientinfo::Image3_Click()
{
    requestReport(this, "clinicalfh");
}

void frmpatientinfo::Image4_Click()
{
    requestReport(this, "clinicalpe");
}

// Image5 sits beside the progress notes, Image6 beside the medication section.
void frmpatientinfo::Image5_Click()
{
    requestReport(this, "clinicalpnafv");
}

void frmpatientinfo::Image6_Click()
{
    requestReport(this, "clinicalmap");
}

void frmpatientinfo::Image7_Click()
{
    // An open chart is discarded; the new one exports into this window's medication section,
    // after which the chart can be saved.
    frmmedication::openFor(QStringLiteral("patientinfo"),
                           {txtmap, this, [this] { cmdcsave->setEnabled(true); }});
}

void frmpatientinfo::Command8_Click()
{
    // An open nurse chart comes forward as it is.
    platform::Forms::show<frmnursechart>();
}

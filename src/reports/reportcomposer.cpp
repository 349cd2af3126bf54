/*
 * Turns a print request into a ReportScript: Composer writes the steps, reading the requesting
 * window through ReportSource and using the constant tables below, which name that window's
 * controls and grid columns. composeInto always writes the letterhead first, then picks a body
 * from printFrom and printWhat. The medication and nurse reports skip the patient block. Formats
 * are set before each append, and every line break in appended text starts a new paragraph that
 * carries the current alignment forward. The caller either keeps the script or has it written
 * straight into a document.
 */
#include "reports/reportcomposer.h"

#include "platform/program.h"
#include "reports/reportsource.h"
#include "reports/reportwriter.h"

#include <QTextDocument>
#include <vector>

namespace reportcomposer {
namespace {

// Set by letterhead and again by every title, so each body starts in this face whatever the
// document's default font is.
const QString ReportFont = QStringLiteral("Courier New");

// Which window the request came from. It decides which control names and which grid columns are
// read, because the two windows name the same data differently.
enum Source { RecordBook, PatientInfo };

// What a patient window calls its chart-tab controls.
struct Section
{
    // Matched exactly against printWhat. "clinicalall" instead selects every entry.
    const char *kind;
    // A control name: the section's heading is that control's text, read from the window.
    const char *title;
    const char *recordBookBox;
    const char *patientInfoBox;
};
// Print order for "clinicalall".
const Section Sections[] = {
    {"clinicalcc", "lblcc", "txtchiefcomplaint", "txtcc"},
    {"clinicalpmh", "lblpmh", "txtpastmedicalhistory", "txtpmh"},
    {"clinicalfh", "lblfh", "txtfamilyhistory", "txtfh"},
    {"clinicalpe", "lblpe", "txtphysical", "txtpe"},
    {"clinicalmap", "lblmap", "txtmedication", "txtmap"},
    {"clinicalpnafv", "lblpnafv", "txtprogress", "txtpnafv"},
};

struct Field
{
    const char *label;
    // Grid column read in a RecordBook window; patientInfoCol is used for the other window.
    int recordBookCol;
    int patientInfoCol;
};

// A body that lists the rows of a grid, one block of labelled lines per row.
struct GridReport
{
    // Matched against printWhat. An empty kind is never looked up, since those reports are chosen
    // by printFrom.
    const char *kind;
    const char *title;
    // When set, recordBookNumber and patientInfoNumber name the control whose text follows this
    // label on a right-aligned line.
    const char *numberLabel; // nullptr: no patient-number line
    const char *recordBookNumber;
    const char *patientInfoNumber;
    const char *grid;
    std::vector<Field> fields;
};

// For example, "Test Center : " reads column 3 of MSFlexGrid1 in a RecordBook window and column 6
// in a PatientInfo window.
const GridReport PatientGridReports[] = {
    {"testperformed",
     "Report of Test Performed",
     "Test ID : ",
     "lbltidt",
     "lbltestid",
     "MSFlexGrid1",
     {{"Date of Test : ", 1, 2},
      {"Name of Test : ", 2, 3},
      {"Test Center : ", 3, 6},
      {"Test Description : ", 4, 4},
      {"Test Result : ", 5, 5}}},
    {"testsuggested",
     "Report of Test Suggested",
     "Test ID : ",
     "lbltidt",
     "lbltestid",
     "MSFlexGrid2",
     {{"Date of Test : ", 1, 2}, {"Name of Test : ", 2, 3}, {"Test Description : ", 3, 4}}},
    {"images",
     "Images",
     "Image ID : ",
     "lblimageid",
     "lblimageid",
     "MSFlexGrid3",
     {{"Image no. : ", 8, 8},
      {"Date : ", 2, 2},
      {"Annotation : ", 4, 4},
      {"Description : ", 5, 5},
      {"Comment : ", 6, 6}}},
};

// Always read with RecordBook columns, so patientInfoCol only needs to match. There is no number
// line.
const GridReport MedicationReport = {"",
                                     "Medication Report",
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "MSFlexGrid1",
                                     {{"Medication. : ", 1, 1},
                                      {"Date : ", 2, 2},
                                      {"Duration : ", 3, 3},
                                      {"Dosage time : ", 4, 4},
                                      {"Refill no. : ", 5, 5},
                                      {"Pharmacy no. : ", 6, 6},
                                      {"Instruction. : ", 7, 7},
                                      {"Side Effects : ", 8, 8}}};

const GridReport NurseReport = {"",
                                "Nurse Observation Report",
                                nullptr,
                                nullptr,
                                nullptr,
                                "MSFlexGrid1",
                                {{"Name of Nurse : ", 0, 0},
                                 {"Patient ID : ", 1, 1},
                                 {"Time : ", 2, 2},
                                 {"Obseravtion : ", 3, 3}}};

// The general tab's boxes, in print order; true where a value is printed on one line.
struct GeneralLine
{
    const char *label;
    const char *control;
    // Joined values go through joinLines, so a multi-line box prints as one paragraph and not as
    // several.
    bool joined;
};
const GeneralLine GeneralLines[] = {
    {"City : ", "txtcity", false},
    {"State : ", "txtstate", false},
    {"Zipcode : ", "txtzipcode", false},
    {"Country : ", "txtcountry", false},
    {"Address : ", "txtaddress", true},
    {"Education : ", "txteducation", false},
    {"Occupation : ", "txtoccupation", false},
    {"Work phone : ", "txtworkphone", false},
    {"Home phone : ", "txthomephone", false},
    {"Mob : ", "txtmobileno", false},
    {"Fax : ", "txtfax", false},
    {"Email : ", "txtemail", false},
    {"Insurance : ", "cmbinsurance", false},
    {"Marital Status : ", "cmbmaritalstatus", false},
    {"Nationality : ", "txtnationality", false},
    {"Reffered To : ", "txtreffredto", false},
    {"Reffered By : ", "txtreffredby", false},
    {"Date of Entry : ", "txtdateandtime", false},
    {"Notes : ", "txtnotes", true},
    {"Diagnosis : ", "txtdiagnosis", true},
};

// Latin-1 conversion for the table strings above.
QString s(const char *latin)
{
    return QString::fromLatin1(latin);
}

// Each public method appends one part of the report to the script. A part leaves its format and
// alignment in force for the next one, so each part sets what it needs first.
class Composer
{
public:
    Composer(ReportScript &script, const ReportSource &source) : w(script), src(source) {}

    // The opening \r\n leaves an empty 8-point paragraph at the top. The date line gets
    // keepOnOneLine only for its own paragraph, because append clears non-breaking on each new
    // paragraph. The 64 spaces push the time toward the right edge, which is why that line must
    // not wrap.
    void letterhead(const Letterhead &head)
    {
        w.setFont(ReportFont);
        w.setSize(8);
        w.setBold(false);
        w.setUnderline(false);
        w.setAlignment(Qt::AlignLeft);
        w.append(QStringLiteral("\r\n"));
        w.keepOnOneLine();
        w.append(QStringLiteral("Date: ") + platform::shortDate(head.when.date()) +
                 QString(64, QLatin1Char(' ')) + QStringLiteral("Time: ") +
                 platform::longTime(head.when.time()) + QStringLiteral("\r\n\r\n"));
        // Written into the empty paragraph left by the date line's "\r\n\r\n", so the rule sits
        // alone in its own non-breaking paragraph.
        appendRule();
        w.append(QStringLiteral("\r\n"));

        const auto &c = head.clinic;
        // Set while the cursor is in the paragraph after the rule. New paragraphs copy the block
        // format, so the centering holds until the next setAlignment.
        w.setAlignment(Qt::AlignHCenter);
        w.setSize(14);
        w.setBold(true);
        w.append(c.clinicname);
        w.setSize(10);
        w.setBold(false);
        w.append(QStringLiteral("\r\n") + c.address + QStringLiteral("\r\n") +
                 QStringLiteral("Ph. : ") + c.phone1 + QStringLiteral(", ") + c.phone2 +
                 QStringLiteral(" Fax : ") + c.fax + QStringLiteral("\r\n") + c.email +
                 QStringLiteral("\r\n"));
        // Alignment is set back to left in the empty paragraph before the rule is written, so the
        // rule and everything after it are left-aligned.
        w.setSize(8);
        w.setAlignment(Qt::AlignLeft);
        appendRule();

        const auto &p = head.physician;
        w.append(QStringLiteral("\r\n\r\n"));
        w.setSize(10);
        w.setBold(true);
        w.append(p.physicianname + QStringLiteral(", ") + p.qualification);
        w.setSize(8);
        w.setBold(false);
        // joinLines keeps a multi-line specialization or address on one paragraph each.
        w.append(QStringLiteral("\r\n") + joinLines(p.specialization) + QStringLiteral("\r\n") +
                 joinLines(p.address) + QStringLiteral("\r\n") + QStringLiteral("Ph. : ") +
                 p.phoneoffice + QStringLiteral(", ") + p.mob + QStringLiteral(" fax : ") + p.fax +
                 QStringLiteral("\r\n") + QStringLiteral("email : ") + p.email +
                 QStringLiteral("\r\n\r\n"));
    }

    // The name is made from three boxes with a space between each, so missing parts leave extra
    // spaces.
    void patientBlock()
    {
        w.setAlignment(Qt::AlignLeft);
        labelLine(QStringLiteral("MRN/Patient ID : "), text("txtpatientid"));
        labelLine(QStringLiteral("Patient Name: "), text("txtfirstname") + QLatin1Char(' ') +
                                                        text("txtmiddlename") + QLatin1Char(' ') +
                                                        text("txtlastname"));
        labelLine(QStringLiteral("Age : "), text("txtage"));
        labelLine(QStringLiteral("Sex : "), text("cmbgender"));
        labelLine(QStringLiteral("DOB : "), text("txtdateofbirth"));
        // The empty paragraph made next takes its height from the 9-point size set here, before
        // the size drops back to 8 for the rule.
        w.setSize(9);
        w.append(QStringLiteral("\r\n"));
        w.setSize(8);
        w.setAlignment(Qt::AlignLeft);
        appendRule();
        w.append(QStringLiteral("\r\n\r\n"));
    }

    void general()
    {
        title(QStringLiteral("Patient General Information"));
        w.setUnderline(false);
        w.setAlignment(Qt::AlignLeft);
        for (const GeneralLine &line : GeneralLines) {
            const QString value = text(line.control);
            // Only the joined lines have their line breaks replaced by spaces. Any other value
            // with a line break continues in a new paragraph, without a label.
            labelLine(s(line.label), line.joined ? joinLines(value) : value);
        }
    }

    // kind is printWhat. It is either "clinicalall" or one Sections kind.
    void clinical(Source from, const QString &kind)
    {
        title(QStringLiteral("Clinical Report"));
        w.setUnderline(false);
        // Only the chart-ID line is right-aligned. Alignment goes back to left before the sections
        // are written.
        w.setAlignment(Qt::AlignRight);
        w.setSize(9);
        w.setBold(true);
        w.append(QStringLiteral("Chart ID : ") +
                 text(from == RecordBook ? "lblcidc" : "lblchartid") + QStringLiteral("\r\n"));
        w.setAlignment(Qt::AlignLeft);
        for (const Section &section : Sections) {
            // For a single-section kind, this loop skips every section but the one whose kind
            // equals it.
            if (kind != QLatin1String("clinicalall") && kind != QLatin1String(section.kind))
                continue;
            w.setSize(9);
            w.setBold(true);
            w.append(text(section.title) + QStringLiteral(" : "));
            w.setBold(false);
            // The value is not joined, so each line of the box becomes its own paragraph.
            w.append(text(from == RecordBook ? section.recordBookBox : section.patientInfoBox) +
                     QStringLiteral("\r\n"));
        }
    }

    void grid(const GridReport &report, Source from)
    {
        title(s(report.title));
        w.setUnderline(false);
        // Medication and nurse reports have no number line. Alignment is set to left just below in
        // both cases.
        if (report.numberLabel) {
            w.setAlignment(Qt::AlignRight);
            w.setSize(9);
            w.setBold(true);
            w.append(s(report.numberLabel) +
                     text(from == RecordBook ? report.recordBookNumber : report.patientInfoNumber) +
                     QStringLiteral("\r\n"));
        }
        w.setAlignment(Qt::AlignLeft);
        w.setSize(9);
        const QString grid = s(report.grid);
        // Rows include the header row. A missing grid gives 0, and a header-only grid gives 1;
        // either way no rows are printed.
        const int rows = src.rows(grid);
        // Starts at 1 to skip the header row 0. Each row prints every field in table order, then a
        // blank line.
        for (int r = 1; r < rows; ++r) {
            for (const Field &f : report.fields) {
                w.setBold(true);
                w.append(s(f.label));
                w.setBold(false);
                const int col = from == RecordBook ? f.recordBookCol : f.patientInfoCol;
                w.append(src.cell(grid, r, col) + QStringLiteral("\r\n"));
            }
            w.append(QStringLiteral("\r\n"));
        }
    }

private:
    // A control the window lacks gives empty text, so its line still prints with an empty value.
    QString text(const char *control) const { return src.text(s(control)); }

    // Non-breaking applies only to the paragraph the cursor is in, which the caller leaves empty
    // for the rule.
    void appendRule()
    {
        w.keepOnOneLine();
        w.append(rule());
    }

    // Also sets the font, and leaves underline on. Every caller turns underline off before writing
    // the body.
    void title(const QString &text)
    {
        w.setAlignment(Qt::AlignHCenter);
        w.setFont(ReportFont);
        w.setSize(12);
        w.setBold(true);
        w.setUnderline(true);
        w.append(text + QStringLiteral("\r\n\r\n"));
    }

    // Sets 9-point and bold for the label, then normal weight for the value. Size stays at 9
    // afterwards.
    void labelLine(const QString &label, const QString &value)
    {
        w.setSize(9);
        w.setBold(true);
        w.append(label);
        w.setBold(false);
        w.append(value + QStringLiteral("\r\n"));
    }

    ReportScript &w;
    const ReportSource &src;
};

} // namespace

// 96 underscores, written into a non-breaking paragraph so the rule stays one line.
QString rule()
{
    return QString(96, QLatin1Char('_'));
}

namespace {
// Each branch returns once its body is written, so exactly one body follows the letterhead. The
// order matters: printFrom is tested before printWhat. Medication and nurse_chart return before
// the patient block. Any other printFrom returns before from is ever read.
void composeInto(ReportScript &script, const Letterhead &head, const QString &printFrom,
                 const QString &printWhat, const ReportSource &source)
{
    Composer c(script, source);
    c.letterhead(head);
    if (printFrom == QLatin1String("medication")) {
        c.grid(MedicationReport, RecordBook);
        return;
    }
    if (printFrom == QLatin1String("nurse_chart")) {
        c.grid(NurseReport, RecordBook);
        return;
    }
    Source from;
    if (printFrom == QLatin1String("recordbook"))
        from = RecordBook;
    else if (printFrom == QLatin1String("patientinfo"))
        from = PatientInfo;
    else
        return;
    c.patientBlock();
    if (printWhat == QLatin1String("general")) {
        c.general();
        return;
    }
    // Checked before the section loop, because no Sections entry has this kind.
    if (printWhat == QLatin1String("clinicalall")) {
        c.clinical(from, printWhat);
        return;
    }
    // A single-section kind passes printWhat on, so clinical prints only that section under the
    // Clinical Report title.
    for (const Section &section : Sections) {
        if (printWhat == QLatin1String(section.kind)) {
            c.clinical(from, printWhat);
            return;
        }
    }
    for (const GridReport &report : PatientGridReports) {
        if (printWhat == QLatin1String(report.kind)) {
            c.grid(report, from);
            return;
        }
    }
}
} // namespace

// doc must not be null. The steps are written at its end, using its own default font as the
// script's default. No stop is given, so writeInto always completes here.
void compose(QTextDocument *doc, const Letterhead &head, const QString &printFrom,
             const QString &printWhat, const ReportSource &source)
{
    compose(head, printFrom, printWhat, source, doc->defaultFont()).writeInto(doc);
}

ReportScript compose(const Letterhead &head, const QString &printFrom, const QString &printWhat,
                     const ReportSource &source, const QFont &defaultFont)
{
    ReportScript script(defaultFont);
    composeInto(script, head, printFrom, printWhat, source);
    return script;
}

} // namespace reportcomposer

/*
 * Tests reportcomposer::compose by rendering reports into a QTextDocument and comparing a dump of
 * its paragraphs against expected lines built by the small helpers below. Each dump entry is one
 * "align|size|bold|underline|text" string. A fixed letterhead and one Visible set of patient data
 * go through windowSource, which lays the same data out under the control names and grid layouts
 * of either the "recordbook" or the "patientinfo" window, so each expected report is built once
 * and checked for both. Chart reports swap MSFlexGrid1 for a medication or nurse grid. Further
 * tests cover letterhead line breaks, line-end splitting and block formats, reading a live widget
 * tree through WindowSource, and loading profiles from the database.
 */
#include "platform/flexgrid.h"
#include "platform/program.h"
#include "reports/reportcomposer.h"
#include "reports/reportsource.h"
#include "reports/reportstables.h"
#include "support/reportdump.h"
#include "support/tablesource.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using reportcomposer::Letterhead;

namespace {

// Ninety-six underscores: the rule line that the letterhead and the patient block are expected to
// print at 8 pt.
const QString Rule(96, QLatin1Char('_'));

// Builds one expected dump entry, with "-" for an unset bold or underline flag; l("C", 14, "Harbor
// Clinic", true) gives "C|14|b|-|Harbor Clinic".
QString l(const QString &align, int size, const QString &text, bool bold = false,
          bool underline = false)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(align)
        .arg(size)
        .arg(bold ? "b" : "-", underline ? "u" : "-", text);
}
// A line with no text, left-aligned unless told otherwise, so empty(9) equals l("L", 9,
// QString()), the line a grid body shows when it has no rows.
QString empty(int size, const QString &align = QStringLiteral("L"))
{
    return l(align, size, QString());
}
// A label-and-value line: the label bold, the value regular, 9 pt.
QStringList lv(const QString &label, const QString &value, const QString &align = "L")
{
    // The value entry carries the "+" mark for a fragment joined onto the label's paragraph; the
    // plain-text checks further down ("City : <b>x</b>") show label and value on one line.
    QStringList out{l(align, 9, label, true)};
    // An empty value adds nothing, so the label stands alone, as "Age : " does in the patient
    // block.
    if (!value.isEmpty())
        out.append(l("+", 9, value));
    return out;
}

// The letterhead every test uses unless it edits a copy; the clinic's six values and the
// physician's eight are laid out in the order the expected phone, fax and e-mail lines read them.
Letterhead head()
{
    Letterhead h;
    h.clinic = {"Harbor Clinic", "12 Quay Road",        "555-0101",
                "555-0102",      "desk@harbor.example", "555-0109"};
    h.physician = {"Dr. Mira Patel",      "1 Elm St", "555-0201", "555-0202",
                   "mira@harbor.example", "555-0209", "MD, PhD",  "Cardiology"};
    h.when = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    return h;
}

// Only the date and time come from h; every clinic and physician line is fixed to head()'s values,
// so these lines fit only an unedited head(). That makes 16 entries in all.
QStringList letterheadLines(const Letterhead &h)
{
    // The date and time sit 64 spaces apart and use the platform formatters, so the expectation
    // follows whatever format those give.
    return {empty(8),
            l("L", 8,
              "Date: " + platform::shortDate(h.when.date()) + QString(64, ' ') +
                  "Time: " + platform::longTime(h.when.time())),
            empty(8),
            l("L", 8, Rule),
            l("C", 14, "Harbor Clinic", true),
            l("C", 10, "12 Quay Road"),
            l("C", 10, "Ph. : 555-0101, 555-0102 Fax : 555-0109"),
            l("C", 10, "desk@harbor.example"),
            l("L", 8, Rule),
            empty(8),
            l("L", 10, "Dr. Mira Patel, MD, PhD", true),
            l("L", 8, "Cardiology"),
            l("L", 8, "1 Elm St"),
            l("L", 8, "Ph. : 555-0201, 555-0202 fax : 555-0209"),
            l("L", 8, "email : mira@harbor.example"),
            empty(8)};
}

// The patient block for windowSource's data. The name joins first, middle and last with single
// spaces, so the empty middle name gives "Ann  Lee". The empty age prints its label alone, and the
// block closes with an empty 9 pt line, the rule and an empty 8 pt line.
QStringList patientBlockLines()
{
    return lv("MRN/Patient ID : ", "42") + lv("Patient Name: ", "Ann  Lee") + lv("Age : ", "") +
           lv("Sex : ", "Female") + lv("DOB : ", "02/01/1987") +
           QStringList{empty(9), l("L", 8, Rule), empty(8)};
}

// A centred, bold, underlined 12 pt title followed by an empty centred 12 pt line.
QStringList titleLines(const QString &title)
{
    return {l("C", 12, title, true, true), empty(12, "C")};
}

// What both patient windows show, under their own control names and grid layouts.
struct Visible
{
    // Twenty values in GeneralControls order. The address, notes and diagnosis carry CRLF, LF
    // (with one empty line) and a lone CR, and the fax is empty, so generalBody checks how each
    // line end is flattened and how an empty value prints.
    QStringList general = {"Boston",
                           "MA",
                           "02118",
                           "USA",
                           "12 Main St\r\nApt 4",
                           "BSc",
                           "Nurse",
                           "555-1",
                           "555-2",
                           "555-3",
                           "",
                           "ann@example.org",
                           "Acme Health",
                           "Married",
                           "US",
                           "Dr. Roe",
                           "Dr. Poe",
                           "01/01/2024 09:00:00",
                           "line1\nline2\n\nline4",
                           "Flu\rCold"};
    // Section captions read from the windows' title labels; clinicalBody expects each printed as
    // given, followed by " : ".
    QStringList titles = {
        "Chief Complaint*",     "Past Medical History",        "Family History",
        "Physical Examination", "Medication And Prescription", "Progress Notes And Further Visits"};
    // Section texts in title order. Index 1 is empty, so only its title prints; index 2 has three
    // lines, which exercises the continuation lines.
    QStringList sections = {
        "Cough",          "",      "Father: diabetes\nMother: none\nSister: asthma", "BP 120/80",
        "Aspirin 100 mg", "Better"};
    // date, name, centre, description, result
    QVector<QStringList> performed = {{"01/02/2024", "ECG", "Lab A", "Resting", "Normal"},
                                      {"02/02/2024", "X-ray", "Lab B", "Chest", "Clear"}};
    // date, name, description
    QVector<QStringList> suggested = {{"03/03/2024", "MRI", "Knee"}};
    // the nine images columns
    QVector<QStringList> images = {
        {"42", "p.bmp", "04/04/2024", "x", "Left knee", "Swelling", "Check in 2 weeks", "y", "7"}};
};

// Paired by index with Visible::general and with generalBody's labels. windowSource and
// generalBody both loop over 20, so all three lists must keep the same order and count.
const char *const GeneralControls[] = {
    "txtcity",      "txtstate",      "txtzipcode",     "txtcountry",       "txtaddress",
    "txteducation", "txtoccupation", "txtworkphone",   "txthomephone",     "txtmobileno",
    "txtfax",       "txtemail",      "cmbinsurance",   "cmbmaritalstatus", "txtnationality",
    "txtreffredto", "txtreffredby",  "txtdateandtime", "txtnotes",         "txtdiagnosis"};

// Lays Visible out as either window shows it. "recordbook" picks that window's box and label names
// and grid layout, and any other value picks the patientinfo ones. The same Visible therefore
// expects the same report from both.
TableSource windowSource(const QString &from, const Visible &v = Visible())
{
    const bool rb = from == QLatin1String("recordbook");
    TableSource s;
    // Patient fields named alike in both windows; the middle name and age are left empty on
    // purpose for patientBlockLines.
    s.texts = {{"txtpatientid", "42"},          {"txtfirstname", "Ann"}, {"txtmiddlename", ""},
               {"txtlastname", "Lee"},          {"txtage", ""},          {"cmbgender", "Female"},
               {"txtdateofbirth", "02/01/1987"}};
    for (int i = 0; i < 20; ++i)
        s.texts.insert(GeneralControls[i], v.general[i]);
    // Title labels share names across the windows; only the six text boxes differ.
    const QStringList titleLabels = {"lblcc", "lblpmh", "lblfh", "lblpe", "lblmap", "lblpnafv"};
    const QStringList boxes =
        rb ? QStringList{"txtchiefcomplaint", "txtpastmedicalhistory", "txtfamilyhistory",
                         "txtphysical",       "txtmedication",         "txtprogress"}
           : QStringList{"txtcc", "txtpmh", "txtfh", "txtpe", "txtmap", "txtpnafv"};
    for (int i = 0; i < 6; ++i) {
        s.texts.insert(titleLabels[i], v.titles[i]);
        s.texts.insert(boxes[i], v.sections[i]);
    }
    // The chart and test ID labels differ per window, while the image ID label is shared. All are
    // "42", so the number lines read "Chart ID : 42", "Test ID : 42" and "Image ID : 42".
    s.texts.insert(rb ? "lblcidc" : "lblchartid", "42");
    s.texts.insert(rb ? "lbltidt" : "lbltestid", "42");
    s.texts.insert("lblimageid", "42");

    // The record book's grids have no fixed column; the patient window's test grids show the
    // table's columns behind one.
    QVector<QStringList> performed{rb ? QStringList{"Test ID", "Date", "Name of Test",
                                                    "Test Center", "Test Description",
                                                    "Test Result"}
                                      : QStringList{"", "Test_Report_ID", "testdate", "testname",
                                                    "testdescription", "testresult", "testcenter"}};
    // Each Visible row is reordered into the window's layout. The record book puts the Test ID
    // first, while the patient window leaves the fixed column blank and moves the centre to the
    // end. {"01/02/2024","ECG","Lab A","Resting","Normal"} becomes
    // {"","42","01/02/2024","ECG","Resting","Normal","Lab A"}.
    for (const QStringList &t : v.performed)
        performed.append(rb ? QStringList{"42", t[0], t[1], t[2], t[3], t[4]}
                            : QStringList{"", "42", t[0], t[1], t[3], t[4], t[2]});
    QVector<QStringList> suggested{
        rb ? QStringList{"Test ID", "Date", "Name of Test", "Test Description"}
           : QStringList{"", "Test_Report_ID", "testdate", "testname", "testdescription"}};
    for (const QStringList &t : v.suggested)
        suggested.append(rb ? QStringList{"42", t[0], t[1], t[2]}
                            : QStringList{"", "42", t[0], t[1], t[2]});
    s.grids.insert("MSFlexGrid1", performed);
    s.grids.insert("MSFlexGrid2", suggested);
    // Both windows use the same image grid: the nine-column header row followed by Visible's rows
    // unchanged.
    s.grids.insert("MSFlexGrid3",
                   QVector<QStringList>{{"image_id", "imagefile", "imagedate", "x", "annotation",
                                         "description", "comment", "y", "imageno"}} +
                       v.images);
    return s;
}

// The expected general report. Each line end becomes one space: CRLF counts once ("12 Main St Apt
// 4"), each LF counts once, so the empty notes line leaves two spaces, and the lone CR gives "Flu
// Cold". The empty fax prints its label only.
QStringList generalBody(const Visible &v)
{
    const QStringList labels = {"City : ",        "State : ",
                                "Zipcode : ",     "Country : ",
                                "Address : ",     "Education : ",
                                "Occupation : ",  "Work phone : ",
                                "Home phone : ",  "Mob : ",
                                "Fax : ",         "Email : ",
                                "Insurance : ",   "Marital Status : ",
                                "Nationality : ", "Reffered To : ",
                                "Reffered By : ", "Date of Entry : ",
                                "Notes : ",       "Diagnosis : "};
    QStringList out = titleLines("Patient General Information");
    for (int i = 0; i < 20; ++i) {
        QString value = v.general[i];
        if (i == 4)
            value = "12 Main St Apt 4";
        if (i == 18)
            value = "line1 line2  line4";
        if (i == 19)
            value = "Flu Cold";
        out += lv(labels[i], value);
    }
    return out + QStringList{empty(9)};
}

// A right-aligned bold "Chart ID : 42" line comes before the chosen sections. Each section's bold
// title takes the text's first line as a "+" fragment unless that line is empty, and the later
// lines, empty ones included, follow as left 9 pt paragraphs. Section 2 gives "Family History : "
// with "Father: diabetes", then "Mother: none" and "Sister: asthma".
QStringList clinicalBody(const Visible &v, const QList<int> &sections)
{
    QStringList out = titleLines("Clinical Report");
    out.append(l("R", 9, "Chart ID : 42", true));
    for (int i : sections) {
        const QStringList lines = v.sections[i].split('\n');
        out.append(l("L", 9, v.titles[i] + " : ", true));
        if (!lines[0].isEmpty())
            out.append(l("+", 9, lines[0]));
        for (int k = 1; k < lines.size(); ++k)
            out.append(l("L", 9, lines[k]));
    }
    return out + QStringList{empty(9)};
}

// Pairs labels with row cells by position, so each row needs at least labels.size() cells. An
// empty line follows each record, and one more follows the last.
QStringList records(const QStringList &labels, const QVector<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &r : rows) {
        for (int i = 0; i < labels.size(); ++i)
            out += lv(labels[i], r[i]);
        out.append(empty(9));
    }
    return out + QStringList{empty(9)};
}

// With no rows, a single empty 9 pt line replaces the records, with no trailing empty line after
// it.
QStringList gridBody(const QString &title, const QString &number, const QStringList &labels,
                     const QVector<QStringList> &rows)
{
    QStringList out = titleLines(title);
    out.append(l("R", 9, number, true));
    if (rows.isEmpty())
        return out + QStringList{l("L", 9, QString())};
    return out + records(labels, rows);
}

// Renders into a fresh document on each call and returns dumpDocument's lines.
QStringList compose(const TableSource &source, const QString &from, const QString &what,
                    const Letterhead &h = head())
{
    QTextDocument doc;
    reportcomposer::compose(&doc, h, from, what, source);
    return dumpDocument(doc);
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class tst_composer : public QObject
{
    Q_OBJECT
private slots:
    void patientReports_data();
    void patientReports();
    void chartReports_data();
    void chartReports();
    void letterheadEdges();
    void lineEndsAndEmptyLines();
    void windowSourceReadsControlsAndGrids();
    void profilesFromTheDatabase();
};

// For each window: general, seven clinical kinds, three grid kinds and three unmatched kinds,
// giving 28 rows.
void tst_composer::patientReports_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("body"); // after the letterhead and the patient block
    const Visible v;
    const QStringList performed = {"Date of Test : ", "Name of Test : ", "Test Center : ",
                                   "Test Description : ", "Test Result : "};
    const QStringList suggested = {"Date of Test : ", "Name of Test : ", "Test Description : "};
    const QStringList image = {
        "Image no. : ", "Date : ", "Annotation : ", "Description : ", "Comment : "};
    // Of the nine image columns, only columns 8, 2, 4, 5 and 6 are printed, in that order; the
    // sample row prints "7", "04/04/2024", "Left knee", "Swelling" and "Check in 2 weeks".
    QVector<QStringList> imageRows;
    for (const QStringList &r : v.images)
        imageRows.append({r[8], r[2], r[4], r[5], r[6]});
    // Each clinical kind with the section indices it prints; "clinicalall" prints all six in title
    // order.
    const QList<QPair<QString, QList<int>>> clinical = {{"clinicalall", {0, 1, 2, 3, 4, 5}},
                                                        {"clinicalcc", {0}},
                                                        {"clinicalpmh", {1}},
                                                        {"clinicalfh", {2}},
                                                        {"clinicalpe", {3}},
                                                        {"clinicalmap", {4}},
                                                        {"clinicalpnafv", {5}}};
    for (const QString from : {"recordbook", "patientinfo"}) {
        const QByteArray f = from.toLatin1();
        QTest::newRow(f + " general") << from << "general" << generalBody(v);
        for (const auto &c : clinical)
            QTest::newRow(f + " " + c.first.toLatin1())
                << from << c.first << clinicalBody(v, c.second);
        QTest::newRow(f + " testperformed")
            << from << "testperformed"
            << gridBody("Report of Test Performed", "Test ID : 42", performed, v.performed);
        QTest::newRow(f + " testsuggested")
            << from << "testsuggested"
            << gridBody("Report of Test Suggested", "Test ID : 42", suggested, v.suggested);
        QTest::newRow(f + " images")
            << from << "images" << gridBody("Images", "Image ID : 42", image, imageRows);
        // A kind that is none of the eleven, or one spelled otherwise: the patient block alone.
        QTest::newRow(f + " medication kind") << from << "medication" << QStringList{empty(8)};
        // Kinds are matched exactly, so a change of case or a trailing blank falls through to the
        // patient block alone, followed by one empty 8 pt line.
        QTest::newRow(f + " other capitals") << from << "General" << QStringList{empty(8)};
        QTest::newRow(f + " trailing blank") << from << "images " << QStringList{empty(8)};
    }
}

// Both patient windows give the same report of what they show, whatever their control names
// and grid layouts.
void tst_composer::patientReports()
{
    QFETCH(QString, from);
    QFETCH(QString, what);
    QFETCH(QStringList, body);
    QStringList lines = compose(windowSource(from), from, what);
    const QStringList expected = letterheadLines(head()) + patientBlockLines();
    // Checked in two parts, the letterhead with the patient block and then the body, so a mismatch
    // shows which part differs.
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QCOMPARE(lines.mid(expected.size()), body);
}

void tst_composer::chartReports_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QVector<QStringList>>("grid");
    QTest::addColumn<QStringList>("body"); // after the letterhead
    // The grid's blank first column is fixed. The header text differs from the printed labels
    // ("Dosage Time" against "Dosage time : "), showing the labels come from the composer and not
    // from the grid.
    const QVector<QStringList> medication = {
        {"", "Medication", "Date", "Duration", "Dosage Time", "Refill no.", "Pharmacy no.",
         "Instruction", "Side Effects"},
        {"", "Aspirin", "01/01/2024", "7 days", "Once daily", "0", "P-1", "After meals", "None"},
        {"", "Ibuprofen", "02/01/2024", "5 days", "Twice daily", "1", "P-2", "", "Nausea"}};
    const QStringList medLabels = {
        "Medication. : ", "Date : ",         "Duration : ",     "Dosage time : ",
        "Refill no. : ",  "Pharmacy no. : ", "Instruction. : ", "Side Effects : "};
    // The expected rows drop the header and the fixed column; Ibuprofen's empty instruction prints
    // its label alone.
    QVector<QStringList> medRows;
    for (int r = 1; r < medication.size(); ++r)
        medRows.append(medication[r].mid(1));
    // This grid has no fixed column, so all four columns print, patient_id included.
    const QVector<QStringList> nurse = {
        {"nursename", "patient_id", "observationtime", "observation"},
        {"Kim", "42", "05/03/2024 08:00:00", "Slept well"}};
    const QStringList nurseLabels = {
        "Name of Nurse : ", "Patient ID : ", "Time : ", "Obseravtion : "};
    // No patient block and no patient-number line; the kind left from an earlier request is
    // not read.
    QTest::newRow("medication") << "medication"
                                << "images" << medication
                                << titleLines("Medication Report") + records(medLabels, medRows);
    // A header-only grid prints one empty 9 pt line in place of records.
    QTest::newRow("medication, no rows")
        << "medication"
        << "general" << medication.mid(0, 1)
        << titleLines("Medication Report") + QStringList{l("L", 9, QString())};
    QTest::newRow("nurse chart") << "nurse_chart"
                                 << "general" << nurse
                                 << titleLines("Nurse Observation Report") +
                                        records(nurseLabels, nurse.mid(1));
    QTest::newRow("nurse chart, no rows")
        << "nurse_chart"
        << "" << nurse.mid(0, 1)
        << titleLines("Nurse Observation Report") + QStringList{l("L", 9, QString())};
    // Source names are matched exactly as well; an empty body marks the letterhead-only case that
    // chartReports checks on its own.
    QTest::newRow("unknown source") << "frmmedication"
                                    << "general" << medication << QStringList{};
    QTest::newRow("source with capitals") << "Medication"
                                          << "general" << medication << QStringList{};
}

void tst_composer::chartReports()
{
    QFETCH(QString, from);
    QFETCH(QString, what);
    QFETCH(QVector<QStringList>, grid);
    QFETCH(QStringList, body);
    // A full patientinfo source, so patient fields exist but must not print; only MSFlexGrid1 is
    // replaced.
    TableSource source = windowSource("patientinfo");
    source.grids.insert("MSFlexGrid1", grid);
    const QStringList lines = compose(source, from, what);
    QStringList expected = letterheadLines(head());
    if (body.isEmpty()) {
        // The letterhead alone, ending after the empty line under the physician's e-mail.
        QCOMPARE(lines, expected + QStringList{empty(8)});
        return;
    }
    QCOMPARE(lines.mid(0, expected.size()), expected);
    QCOMPARE(lines.mid(expected.size()), body);
}

void tst_composer::letterheadEdges()
{
    Letterhead h = head();
    // The clinic address splits at each line end into its own centred line, while the physician's
    // address and specialization, with CRLF or LF, are joined by single spaces.
    h.clinic.address = "Harbor House\r\n12 Quay Road\r\nPortsmouth";
    h.physician.address = "1 Elm St\r\nSuite 3\nFloor 2";
    h.physician.specialization = "Cardiology\r\nInternal Medicine";
    // The cleared phone keeps its separators ("555-0101,  Fax", with two spaces), and the cleared
    // e-mail still prints "email : ".
    h.clinic.phone2.clear();
    h.physician.email.clear();
    // An unknown source prints the letterhead alone.
    const QStringList lines = compose(windowSource("recordbook"), "nowhere", "", h);
    // Index 4 is the clinic name, after the empty, date, empty and rule lines; nine entries run up
    // to the physician's name.
    QCOMPARE(lines.mid(4, 9),
             QStringList({l("C", 14, "Harbor Clinic", true), l("C", 10, "Harbor House"),
                          l("C", 10, "12 Quay Road"), l("C", 10, "Portsmouth"),
                          l("C", 10, "Ph. : 555-0101,  Fax : 555-0109"),
                          l("C", 10, "desk@harbor.example"), l("L", 8, Rule), empty(8),
                          l("L", 10, "Dr. Mira Patel, MD, PhD", true)}));
    // Two empty 8 pt lines end the output: the letterhead's own and the one a letterhead-only
    // report adds.
    QCOMPARE(lines.mid(13), QStringList({l("L", 8, "Cardiology Internal Medicine"),
                                         l("L", 8, "1 Elm St Suite 3 Floor 2"),
                                         l("L", 8, "Ph. : 555-0201, 555-0202 fax : 555-0209"),
                                         l("L", 8, "email : "), empty(8), empty(8)}));
}

void tst_composer::lineEndsAndEmptyLines()
{
    // A section typed with CRLF, LF and a lone CR: each line end starts one paragraph.
    Visible v;
    // Gives the four paragraphs a, b, c and d; CRLF is one line end, so no empty paragraph falls
    // between a and b.
    v.sections[0] = "a\r\nb\nc\rd";
    // A lone LF prints no "+" fragment and one empty 9 pt line, which is checked after the next
    // title.
    v.sections[1] = "\n";
    QStringList lines = compose(windowSource("patientinfo", v), "patientinfo", "clinicalall");
    // indexOf gives -1 when the line is absent, and the letterhead always precedes the title, so a
    // found title is above 0.
    const int at = int(lines.indexOf(l("L", 9, "Chief Complaint* : ", true)));
    QVERIFY(at > 0);
    QCOMPARE(lines.mid(at + 1, 5),
             QStringList({l("+", 9, "a"), l("L", 9, "b"), l("L", 9, "c"), l("L", 9, "d"),
                          l("L", 9, "Past Medical History : ", true)}));
    QCOMPARE(lines.at(at + 6), empty(9));

    // Empty lines keep the size they were made in, and the rule and the date line never break.
    QTextDocument doc;
    reportcomposer::compose(&doc, head(), "recordbook", "general", windowSource("recordbook"));
    QTextBlock b = doc.begin();
    // The first block is empty yet still carries its 8 pt size.
    QCOMPARE(b.charFormat().fontPointSize(), 8.0);
    // Block 1 is the date line and block 3 the rule; block 4, the clinic name, may break.
    QVERIFY(b.next().blockFormat().nonBreakableLines());
    QVERIFY(b.next().next().next().blockFormat().nonBreakableLines());
    QVERIFY(!b.next().next().next().next().blockFormat().nonBreakableLines());
    // fontFamilies returns a QVariant, hence the conversion to a string list.
    QCOMPARE(doc.begin().charFormat().fontFamilies().toStringList(), QStringList{"Courier New"});
    // Patient text is never markup.
    Visible hostile;
    hostile.general[0] = "<b>x</b>";
    // Markup characters in a patient value reach the plain text literally, not as formatting.
    reportcomposer::compose(&doc, head(), "recordbook", "general",
                            windowSource("recordbook", hostile));
    QVERIFY(doc.toPlainText().contains("City : <b>x</b>"));
}

namespace {
// A patient window in miniature: controls named as the real ones.
class StandIn : public QWidget
{
public:
    // One control of each kind a source reads: a line edit, a combo's current item, a label, a
    // rich text edit read as plain text and a plain text edit whose markup-like text must come
    // back unchanged.
    StandIn()
    {
        setObjectName("frmpatientinfo");
        auto *first = new QLineEdit("Ann", this);
        first->setObjectName("txtfirstname");
        auto *gender = new QComboBox(this);
        gender->setObjectName("cmbgender");
        gender->addItems({"Male", "Female"});
        gender->setCurrentIndex(1);
        auto *label = new QLabel("77", this);
        label->setObjectName("lbltestid");
        auto *cc = new QTextEdit(this);
        cc->setObjectName("txtcc");
        cc->setPlainText("one\ntwo");
        auto *pmh = new QPlainTextEdit("<i>plain</i>", this);
        pmh->setObjectName("txtpmh");
        // One fixed column, so the six table columns sit behind it as in windowSource's
        // patientinfo layout; a header plus two rows makes three rows.
        grid = new platform::FlexGrid(this);
        grid->setObjectName("MSFlexGrid1");
        grid->setFixedCols(1);
        grid->showResult(
            {"Test_Report_ID", "testdate", "testname", "testdescription", "testresult",
             "testcenter"},
            {{77, "d1", "ECG", "desc", "res", "Lab"}, {77, "d2", "EEG", "desc2", "res2", "Lab2"}});
        // Sets a current cell so the test can confirm that composing leaves it where it was.
        grid->setRow(1);
        grid->setCol(3);
    }
    // Kept so the test can read the grid's current cell after composing.
    platform::FlexGrid *grid;
};
} // namespace

// Controls and grids are looked up by object name; a missing control reads as an empty string and
// a missing grid as zero rows.
void tst_composer::windowSourceReadsControlsAndGrids()
{
    StandIn window;
    const WindowSource source(&window);
    QCOMPARE(source.text("txtfirstname"), QString("Ann"));
    QCOMPARE(source.text("cmbgender"), QString("Female"));
    QCOMPARE(source.text("lbltestid"), QString("77"));
    QCOMPARE(source.text("txtcc"), QString("one\ntwo"));
    QCOMPARE(source.text("txtpmh"), QString("<i>plain</i>"));
    QCOMPARE(source.text("txtnothing"), QString());
    QCOMPARE(source.rows("MSFlexGrid1"), 3);
    QCOMPARE(source.rows("MSFlexGrid9"), 0);

    QTextDocument doc;
    // The number line comes from lbltestid, and the centre is read from the grid's last column, as
    // "Test Center : Lab2" shows.
    reportcomposer::compose(&doc, head(), "patientinfo", "testperformed", source);
    const QString text = doc.toPlainText();
    QVERIFY(text.contains("Test ID : 77\n"));
    QVERIFY(text.contains("Date of Test : d2\nName of Test : EEG\nTest Center : Lab2\n"
                          "Test Description : desc2\nTest Result : res2\n"));
    // The patient window records a suggested test's result from its current row.
    QCOMPARE(window.grid->Row(), 1);
    QCOMPARE(window.grid->Col(), 3);
}

void tst_composer::profilesFromTheDatabase()
{
    // As the first two checks show, empty profile tables yield no profile.
    TestEnv env;
    QVERIFY(!reportstables::readClinicProfile());
    QVERIFY(!reportstables::readPhysicianProfile());
    // Address and phone2 are NULL, and notes are stored alongside.
    db::live().exec(
        "INSERT INTO clinical_profile (clinicname, address, phone1, phone2, email, fax,"
        " notes) VALUES (?, NULL, ?, NULL, ?, ?, ?)",
        {"Harbor Clinic", "555-0101", "desk@harbor.example", "555-0109", "not printed"});
    // With a second clinic row present, the profile read is still the row inserted first.
    db::live().exec("INSERT INTO clinical_profile (clinicname) VALUES ('Second row')");
    // A NULL specialization reads back as an empty string, like the clinic's NULL columns.
    db::live().exec("INSERT INTO physician_profile (physicianname, midno, address, specialization)"
                    " VALUES ('Dr. Mira Patel', 'M-1', NULL, NULL)");
    const auto clinic = reportstables::readClinicProfile();
    QVERIFY(clinic);
    QCOMPARE(clinic->clinicname, QString("Harbor Clinic"));
    QCOMPARE(clinic->address, QString()); // a null column prints as nothing
    QCOMPARE(clinic->phone2, QString());
    QCOMPARE(clinic->fax, QString("555-0109"));
    const auto physician = reportstables::readPhysicianProfile();
    QVERIFY(physician);
    QCOMPARE(physician->physicianname, QString("Dr. Mira Patel"));
    QCOMPARE(physician->specialization, QString());
}

// QTEST_MAIN supplies main(), which creates the application object the widget test needs and runs
// every private slot. The moc file included after it holds the meta-object code for the Q_OBJECT
// class declared above.
QTEST_MAIN(tst_composer)
#include "tst_composer.moc"

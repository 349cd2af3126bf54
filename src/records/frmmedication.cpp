/*
 * A medication chart window: entries typed into the boxes on the left become rows of a grid, and
 * export appends each row's medication, under a time stamp, to a text box in the window that
 * opened the chart. openFor replaces any open chart, records the caller in
 * session().MedicationCaller and keeps the export target in g_target. Form_Load enables export
 * only for the recordbook and patientinfo callers while that target still lives, and targetGone
 * drops the target once its window is destroyed or unloaded. m_exported runs parallel to the
 * grid's data rows and, together with the input boxes, tells holdsUnsavedWork whether anything
 * would be lost.
 */
#include "records/frmmedication.h"

#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/flexgrid.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/patientprocedures.h"
#include "reference/limitedtextedit.h"
#include "services/families.h"
#include "services/session.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>

using platform::control;

namespace {
// The client area is given in twips and set both in the constructor and again in Form_Load.
constexpr int ClientWidth = 13560;
constexpr int ClientHeight = 5700;
// Column 0 is the grid's fixed column with an empty header. Columns 1 to 8 take the eight inputs
// in the order of the boxes.
constexpr int Columns = 9;
const char *const Headers[Columns] = {
    "",           "Medication",   "Date",        "Duration",    "Dosage Time",
    "Refill no.", "Pharmacy no.", "Instruction", "Side Effects"};

// The export target handed by the last opener; it outlives the chart (Close only hides it and
// "meds" shows it again).
frmmedication::ExportTarget g_target;

// Only these two callers get the export button and Command1_Click's insertion. Any other caller
// sees the chart with export off.
bool exportsTo(const QString &caller)
{
    return caller == QLatin1String("recordbook") || caller == QLatin1String("patientinfo");
}
} // namespace

frmmedication *frmmedication::openFor(const QString &caller, ExportTarget target)
{
    // Any chart already open is unloaded first, so the caller and target set next belong to the
    // one chart shown.
    platform::Forms::unload<frmmedication>();
    session().MedicationCaller = caller;
    // Both are set before the chart is shown, because Form_Load reads session().MedicationCaller
    // and g_target.
    g_target = std::move(target);
    return platform::Forms::show<frmmedication>();
}

frmmedication::frmmedication(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmmedication"));
    setWindowTitle(QStringLiteral("Medication chart"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(ClientWidth, ClientHeight);

    // Required fields get bold captions. Every caption starts in the same 1185-twip strip at x
    // 120, with one box row every 480 twips.
    const auto label = [this](const char *name, const char *caption, int top, bool required) {
        auto *l = control<QLabel>(this, name, QString::fromLatin1(caption), 120, top, 1185, 375);
        QFont f = l->font();
        f.setBold(required);
        l->setFont(f);
        return l;
    };
    Label1 = label("Label1", "Medication* ", 120, true);
    txtmed = control<QLineEdit>(this, "txtmed", 1320, 120, 3855, 375);
    txtmed->setToolTip(QStringLiteral("Enter medication "));
    Label2 = label("Label2", "Date Started*", 600, true);
    dtpmeddate = control<QDateEdit>(this, "dtpmeddate", 1320, 600, 3135, 375);
    dtpmeddate->setCalendarPopup(true);
    // The grid's date form, four-digit year and all.
    dtpmeddate->setDisplayFormat(platform::shortDateFormat());
    Label3 = label("Label3", "Duration* ", 1080, true);
    txtmedduration = control<QLineEdit>(this, "txtmedduration", 1320, 1080, 2415, 375);
    txtmedduration->setToolTip(QStringLiteral("Enter durationof medication"));
    Label4 = label("Label4", "Dosage Time* ", 1560, true);
    txtdose = control<QLineEdit>(this, "txtdose", 1320, 1560, 3855, 375);
    txtdose->setToolTip(QStringLiteral("Enter dosage timining"));
    Label5 = label("Label5", "Refill no.", 2040, false);
    txtrefill = control<QLineEdit>(this, "txtrefill", 1320, 2040, 1575, 375);
    txtrefill->setToolTip(QStringLiteral("Enter refill no. (optional)"));
    Label6 = label("Label6", "Pharmacy no.", 2520, false);
    txtpharmacy = control<QLineEdit>(this, "txtpharmacy", 1320, 2520, 1575, 375);
    txtpharmacy->setToolTip(QStringLiteral("Enter pharmacy no. (optional)"));
    Label7 = label("Label7", "Instruction ", 3000, false);
    txtinstruction = control<LimitedTextEdit>(this, "txtinstruction", 1320, 3000, 3855, 975);
    txtinstruction->setToolTip(QStringLiteral("Enter instructions if any"));
    Label8 = label("Label8", "Side Effects", 4080, false);
    txtsideeffect = control<LimitedTextEdit>(this, "txtsideeffect", 1320, 4080, 3855, 975);
    txtsideeffect->setToolTip(QStringLiteral("Enter side effects if any"));
    // Both note boxes take at most 255 characters, and Tab moves focus on instead of being typed.
    for (LimitedTextEdit *t : {txtinstruction, txtsideeffect}) {
        t->setMaxLength(255);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        t->setTabChangesFocus(true);
    }
    // The captions keep the window's font. Where this font draws one wider than the strip left
    // of the boxes, the strip widens and the boxes give up that much on their left, so the
    // chart beside them stays where it is.
    const QList<QLabel *> labels = {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8};
    QWidget *const inputs[] = {txtmed,    dtpmeddate,  txtmedduration, txtdose,
                               txtrefill, txtpharmacy, txtinstruction, txtsideeffect};
    // need is the widest caption's preferred width. For example, if it is 100 and the captions are
    // 79 wide, extra is 21: every caption widens to 100, and each box moves right by 21 and
    // narrows by 21, so its right edge stays put.
    int need = 0;
    for (QLabel *l : labels)
        need = std::max(need, l->sizeHint().width());
    // Label1 stands for all the captions, since each was made with the same width.
    if (const int extra = need - Label1->width(); extra > 0) {
        for (QLabel *l : labels)
            l->resize(need, l->height());
        for (QWidget *box : inputs)
            box->setGeometry(box->x() + extra, box->y(), box->width() - extra, box->height());
    }
    Label1->setBuddy(txtmed);
    Label2->setBuddy(dtpmeddate);
    Label3->setBuddy(txtmedduration);
    Label4->setBuddy(txtdose);
    Label5->setBuddy(txtrefill);
    Label6->setBuddy(txtpharmacy);
    Label7->setBuddy(txtinstruction);
    Label8->setBuddy(txtsideeffect);

    cmdadd = control<QPushButton>(this, "cmdadd", QStringLiteral("&Add"), 1320, 5160, 1215, 495);
    cmddel = control<QPushButton>(this, "cmddel", QStringLiteral("&Delete"), 2640, 5160, 1215, 495);
    cmdclose =
        control<QPushButton>(this, "cmdclose", QStringLiteral("C&lose"), 3960, 5160, 1215, 495);
    Command1 = control<QPushButton>(this, "Command1", QStringLiteral("Export to Clinical Chart"),
                                    9840, 5160, 2415, 495);
    Command1->setToolTip(QStringLiteral("Send medication history to Clinical chart"));
    cmdprint =
        control<QPushButton>(this, "cmdprint", QStringLiteral("&Print"), 12360, 5160, 1095, 495);
    for (QPushButton *b : {cmdadd, cmddel, cmdclose, Command1, cmdprint})
        b->setAutoDefault(false);

    MSFlexGrid1 = control<platform::FlexGrid>(this, "MSFlexGrid1", 5280, 120, 8295, 4935);
    MSFlexGrid1->setCols(Columns);
    // Only the header row exists at first. cmdadd_Click appends entries below it, so data row r
    // belongs with m_exported[r - 1].
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid1->setAccessibleName(QStringLiteral("Medication chart"));
    // Columns fit their entries: long ones wrap at their words and each row shows its lines.
    // Words stay whole (a header's always, an entry's up to a third of the grid): where they do
    // not fit, the grid scrolls sideways. The start date reads on one line.
    MSFlexGrid1->setFitColumns(true, 0.3, platform::FlexGrid::Narrowing::ScrollSideways);
    MSFlexGrid1->setWholeColumn(2);

    QWidget *order[] = {txtmed,      dtpmeddate,     txtmedduration, txtdose,    txtrefill,
                        txtpharmacy, txtinstruction, txtsideeffect,  cmdadd,     cmddel,
                        cmdclose,    Command1,       cmdprint,       MSFlexGrid1};
    // Each step chains a control after the one before it: the boxes top to bottom, the buttons
    // left to right, then the grid.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The seven text inputs share the Session::AcMedication word list; the date box gets none.
    for (QWidget *box :
         std::initializer_list<QWidget *>{txtmed, txtmedduration, txtdose, txtrefill, txtpharmacy,
                                          txtinstruction, txtsideeffect})
        families::attachWordList(this, box, &Session::AcMedication);

    connect(cmdadd, &QPushButton::clicked, this, &frmmedication::cmdadd_Click);
    connect(cmddel, &QPushButton::clicked, this, &frmmedication::cmddel_Click);
    connect(cmdclose, &QPushButton::clicked, this, &frmmedication::cmdclose_Click);
    connect(Command1, &QPushButton::clicked, this, &frmmedication::Command1_Click);
    connect(cmdprint, &QPushButton::clicked, this, &frmmedication::cmdprint_Click);
    connect(dtpmeddate, &QDateEdit::dateChanged, this, &frmmedication::dtpmeddate_Change);
}

void frmmedication::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(ClientWidth, ClientHeight);
    placeFromMain(3060, 0);
    // Export is on only for an exporting caller whose box and window still stand. Once off here,
    // it comes back only through a new openFor.
    Command1->setEnabled(exportsTo(session().MedicationCaller) && exportBox());
    // A chart drawn up for one patient never lands in a window opened later for another.
    if (g_target.window) {
        // Both signals lead to targetGone. A Form target is covered when it unloads as well as
        // when it is destroyed.
        connect(g_target.window, &QObject::destroyed, this, &frmmedication::targetGone);
        if (auto *form = qobject_cast<platform::Form *>(g_target.window.data()))
            connect(form, &platform::Form::unloaded, this, &frmmedication::targetGone);
    }
    {
        // Blocking signals keeps the initial date from calling dtpmeddate_Change; only the user's
        // own changes report activity.
        const QSignalBlocker quiet(dtpmeddate);
        dtpmeddate->setDate(platform::now().date());
    }
    // Column 0's header is left empty.
    for (int c = 1; c < Columns; ++c)
        MSFlexGrid1->setTextMatrix(0, c, QString::fromLatin1(Headers[c]));
}

QPlainTextEdit *frmmedication::exportBox() const
{
    // No box is given when the target's box or window is gone, or when the window is a Form no
    // longer among the loaded forms.
    if (!g_target.box || !g_target.window)
        return nullptr;
    if (auto *form = qobject_cast<platform::Form *>(g_target.window.data()))
        if (platform::Forms::all().indexOf(form) < 0)
            return nullptr;
    return g_target.box;
}

void frmmedication::targetGone()
{
    g_target = {};
    Command1->setEnabled(false);
}

void frmmedication::cmdadd_Click()
{
    // The date always holds a value, so it is not checked. Refill, pharmacy and the notes are
    // optional, as their plain captions show.
    if (txtmed->text().isEmpty() || txtmedduration->text().isEmpty() || txtdose->text().isEmpty()) {
        platform::msgBox(QStringLiteral("* Fields are required"), QMessageBox::Ok,
                         platform::Icon::Warning);
        return;
    }
    // Column 0 of the new row stays empty; the entries go into columns 1 to 8.
    const int r = MSFlexGrid1->appendRow();
    const QString cells[] = {txtmed->text(),
                             platform::shortDate(dtpmeddate->date()),
                             txtmedduration->text(),
                             txtdose->text(),
                             txtrefill->text(),
                             txtpharmacy->text(),
                             txtinstruction->toPlainText(),
                             txtsideeffect->toPlainText()};
    for (int c = 1; c < Columns; ++c)
        MSFlexGrid1->setTextMatrix(r, c, cells[c - 1]);
    // The new row counts as not yet exported, and holdsUnsavedWork reports it until Command1_Click
    // runs.
    m_exported.append(false);
    for (QLineEdit *b : {txtmed, txtmedduration, txtdose, txtrefill, txtpharmacy})
        b->clear();
    txtinstruction->clear();
    txtsideeffect->clear();
    // This setDate is not blocked, so a start date other than today triggers dtpmeddate_Change.
    dtpmeddate->setDate(platform::now().date());
}

void frmmedication::cmddel_Click()
{
    const int r = MSFlexGrid1->Row();
    // There is nothing to delete when only the header row exists or the header is the current row.
    if (MSFlexGrid1->Rows() <= 1 || r < 1)
        return;
    MSFlexGrid1->removeRow(r);
    // The header row has no entry in m_exported, so data row r sits at r - 1 and the two lists
    // stay aligned.
    m_exported.removeAt(r - 1);
    if (MSFlexGrid1->Rows() > 1)
        MSFlexGrid1->setRow(MSFlexGrid1->Rows() - 1);
}

void frmmedication::cmdclose_Click()
{
    // Only the frame is hidden: the grid, m_exported and g_target stay as they are until the next
    // openFor unloads the chart.
    frame()->hide();
}

void frmmedication::Command1_Click()
{
    // The caller and the target are checked again at the press, not taken from the button's state.
    QPlainTextEdit *box = exportsTo(session().MedicationCaller) ? exportBox() : nullptr;
    if (!box)
        return;
    // One insertion per press at the box's end: its change handler runs once, undo keeps it,
    // a locked box takes it, and the clipboard is never touched.
    QString text;
    QDate day;
    QTime time;
    QString stampText;
    // Each data row adds a line break, the stamp, a line break, the medication column and a line
    // break; the other columns are not exported.
    for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
        const QDateTime stamp = platform::now();
        // Rows stamped at the same moment read the same: the stamp is written out once.
        if (stampText.isNull() || stamp.date() != day || stamp.time() != time) {
            day = stamp.date();
            time = stamp.time();
            stampText = platform::shortDate(day) + QLatin1Char(' ') + platform::longTime(time);
        }
        text += QLatin1Char('\n') + stampText + QLatin1Char('\n') + MSFlexGrid1->TextMatrix(r, 1) +
                QLatin1Char('\n');
    }
    // The rows were walked top to bottom: the last one ends current, in the medication column.
    if (MSFlexGrid1->Rows() > 1)
        MSFlexGrid1->setCurrentCell(MSFlexGrid1->Rows() - 1, 1);
    // With no rows the text stays empty and the box is left untouched.
    if (!text.isEmpty()) {
        QTextCursor cursor(box->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    // Every row counts as exported afterwards, including when the grid held no rows.
    m_exported.fill(true);
    // Only the patientinfo caller gets the follow-up call; recordbook gets just the text.
    if (session().MedicationCaller == QLatin1String("patientinfo") && g_target.afterExport)
        g_target.afterExport();
}

bool frmmedication::holdsUnsavedWork() const
{
    // Any row added since the last export counts as unsaved.
    if (m_exported.contains(false))
        return true;
    for (const QLineEdit *box : {txtmed, txtmedduration, txtdose, txtrefill, txtpharmacy})
        if (!box->text().isEmpty())
            return true;
    // The date box is not counted, since cmdadd_Click resets it after each add anyway.
    return !txtinstruction->toPlainText().isEmpty() || !txtsideeffect->toPlainText().isEmpty();
}

void frmmedication::dtpmeddate_Change()
{
    Form::reportActivity();
}

void frmmedication::cmdprint_Click()
{
    // The report is requested under the name "medication", with this window passed along.
    patientprocedures::RequestReport(this, QStringLiteral("medication"));
}

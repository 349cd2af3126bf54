/*
 * Shows and edits the single clinic profile through ProfileForm. The constructor lays out two
 * columns of boxes, four time pickers, the logo and the Save, Edit and Close buttons, and hands
 * the base the client size, the line limit, the load placement, the not-found message and the logo
 * column. The base calls readProfile, showProfile and setEditable. values builds the row's columns
 * in order, and Save appends the logo file name from picturefiles before writeClinicProfile, all
 * within one transaction. writeClinicProfile is passed !RecordExists, and RecordExists becomes
 * true after a save that leaves the window open.
 */
#include "reference/frmclinicprofile.h"

#include "platform/msgbox.h"
#include "platform/twips.h"
#include "reference/picturefiles.h"
#include "reference/referencetables.h"
#include "services/database.h"
#include "services/families.h"
#include "services/mainmodule.h"
#include "services/shellservices.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

using platform::place;
namespace col = referencetables::clinic;

namespace {
constexpr int ClientWidth = 11670;
constexpr int ClientHeight = 7230;
// Several-line boxes of this window have no length limit of their own.
constexpr int MaxLines = 65535;

// Takes the locale's long time format, drops every 't' (the time-zone field in Qt formats) and
// trims the blank left behind; for example "h:mm:ss AP t" becomes "h:mm:ss AP".
QString timeFormat()
{
    // The locale's time with seconds, without a time zone.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}
} // namespace

frmclinicprofile::frmclinicprofile(QWidget *parent)
    : ProfileForm(parent, {ClientWidth, ClientHeight, MaxLines, Setup::Load::PlaceFirst,
                           "no record found", col::LogoFile})
{
    setObjectName(QStringLiteral("frmclinicprofile"));
    setWindowTitle(QStringLiteral("Clinic Profile"));

    // Each picker starts at midnight and shows its time in timeFormat.
    const auto picker = [this](const char *name) {
        auto *p = new QTimeEdit(QTime(0, 0), this);
        p->setObjectName(QString::fromLatin1(name));
        p->setDisplayFormat(timeFormat());
        return p;
    };

    // Left column.
    constexpr int L = 120, LW = 1740, B = 1980, BW = 3600;
    // L and B are the left edges of the labels and the boxes. Each label sits 30 twips below its
    // box's top, so it lines up with a box 315 twips high.
    txtName = makeLine("txtName");
    makeLabel("Name* ", txtName, L, 210, LW, true);
    place(txtName, B, 180, BW, 315);
    txtaddress = makeLines("txtaddress");
    makeLabel("Address*", txtaddress, L, 630, LW, true);
    place(txtaddress, B, 600, BW, 900);
    Text2 = makeLine("Text2");
    Text1 = makeLine("Text1");
    makeLabel("Phone", Text2, L, 1650, LW);
    place(Text2, B, 1620, 1740, 315);
    place(Text1, B + 1860, 1620, 1740, 315);
    // Text1 has no label of its own, since it sits beside Text2 under "Phone"; the accessible name
    // identifies it.
    Text1->setAccessibleName(QStringLiteral("Phone 2"));
    Text3 = makeLine("Text3");
    makeLabel("Email", Text3, L, 2070, LW);
    place(Text3, B, 2040, BW, 315);
    Text4 = makeLine("Text4");
    makeLabel("Fax", Text4, L, 2490, LW);
    place(Text4, B, 2460, BW, 315);
    Text5 = makeLine("Text5");
    makeLabel("Doctor(s) Name", Text5, L, 2910, LW);
    place(Text5, B, 2880, BW, 315);
    Text6 = makeLines("Text6");
    makeLabel("Facilities", Text6, L, 3330, LW);
    place(Text6, B, 3300, BW, 1215);
    Text12 = makeLines("Text12");
    makeLabel("Notes", Text12, L, 4665, LW);
    place(Text12, B, 4635, BW, 1215);

    // Right column.
    constexpr int R = 5880, RL = 2100, RB = 8040, PW = 1560;
    Text7 = makeLine("Text7");
    // The count boxes show "0" until a stored row replaces it.
    Text7->setText(QStringLiteral("0"));
    makeLabel("No. of Beds", Text7, R, 210, RL);
    place(Text7, RB, 180, 1215, 315);

    cmdcadd = makeButton("cmdcadd", "&Add", 9360, 180, 1095);
    cmdcremove = makeButton("cmdcremove", "&Remove", 9360, 660, 1095);
    imglogo = makePictureBox("imglogo", 10575, 180, 975, 975);
    imglogo->setAccessibleName(QStringLiteral("Logo"));

    // These headings have no buddy; they caption the opening and closing columns of both picker
    // pairs.
    makeLabel("Opening Time", nullptr, RB, 1320, PW);
    makeLabel("Closing Time", nullptr, RB + PW + 120, 1320, PW);
    DTPicker3 = picker("DTPicker3");
    DTPicker4 = picker("DTPicker4");
    makeLabel("Emergency Timmings", DTPicker3, R, 1650, RL);
    place(DTPicker3, RB, 1620, PW, 315);
    place(DTPicker4, RB + PW + 120, 1620, PW, 315);
    DTPicker4->setAccessibleName(QStringLiteral("Emergency Timmings closing"));
    DTPicker1 = picker("DTPicker1");
    DTPicker2 = picker("DTPicker2");
    makeLabel("Normal Timings", DTPicker1, R, 2070, RL);
    place(DTPicker1, RB, 2040, PW, 315);
    place(DTPicker2, RB + PW + 120, 2040, PW, 315);
    DTPicker2->setAccessibleName(QStringLiteral("Normal Timings closing"));

    Text8 = makeLine("Text8");
    Text8->setText(QStringLiteral("0"));
    makeLabel("Nurses", Text8, R, 2610, RL);
    place(Text8, RB, 2580, 1215, 315);
    Text9 = makeLines("Text9");
    Text9->setAccessibleName(QStringLiteral("Nurses details"));
    place(Text9, R, 3000, 5670, 1020);
    Text10 = makeLine("Text10");
    Text10->setText(QStringLiteral("0"));
    makeLabel("Other Staff", Text10, R, 4170, RL);
    place(Text10, RB, 4140, 1215, 315);
    Text11 = makeLines("Text11");
    Text11->setAccessibleName(QStringLiteral("Other Staff details"));
    place(Text11, R, 4560, 5670, 1020);

    Command1 = makeButton("Command1", "&Save", 7800, 6600, 1215);
    Command2 = makeButton("Command2", "E&dit", 9060, 6600, 1215);
    Command3 = makeButton("Command3", "&Close", 10320, 6600, 1215);
    // Save starts disabled; nameRule or setEditable turns it on.
    Command1->setEnabled(false);

    const QList<QWidget *> order = {txtName,   txtaddress, Text2,    Text1,   Text3,     Text4,
                                    Text5,     Text6,      Text12,   Text7,   DTPicker3, DTPicker4,
                                    DTPicker1, DTPicker2,  Text8,    Text9,   Text10,    Text11,
                                    Command1,  Command2,   Command3, cmdcadd, cmdcremove};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(Command1, &QPushButton::clicked, this, &frmclinicprofile::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmclinicprofile::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmclinicprofile::Command3_Click);
    connect(cmdcadd, &QPushButton::clicked, this, &frmclinicprofile::cmdcadd_Click);
    connect(cmdcremove, &QPushButton::clicked, this, &frmclinicprofile::cmdcremove_Click);
    // Save follows the name and the address as they change, including text filled in from a stored
    // row.
    connect(txtName, &QLineEdit::textChanged, this, &frmclinicprofile::nameRule);
    connect(txtaddress, &QPlainTextEdit::textChanged, this, &frmclinicprofile::nameRule);
    // The user's edits only: a stored phone that fails the check is shown as it is.
    connect(Text2, &QLineEdit::textEdited, this, &frmclinicprofile::Text2_Change);
    // Any change of a time is reported as activity.
    for (QTimeEdit *p : {DTPicker1, DTPicker2, DTPicker3, DTPicker4})
        connect(p, &QTimeEdit::timeChanged, this, [] { reportActivity(); });
    // Text1, Text4 and Text3 are checked when focus leaves them; Text2 is checked as it is typed.
    families::checkNumberOnLeave(this, Text1);
    families::checkNumberOnLeave(this, Text4);
    families::checkEmailOnLeave(this, Text3);
}

QList<QWidget *> frmclinicprofile::boxes() const
{
    return {txtName, txtaddress, Text1, Text2, Text3,  Text4,  Text5,
            Text6,   Text7,      Text8, Text9, Text10, Text11, Text12};
}

std::optional<QStringList> frmclinicprofile::readProfile() const
{
    return referencetables::readClinicProfile();
}

void frmclinicprofile::showProfile(const QStringList &v)
{
    // Columns 0 to 8 go to these nine widgets in this order, which puts the first phone column in
    // Text2 and the second in Text1; values writes them back in the same order.
    const QList<QWidget *> first = {txtName, txtaddress, Text2, Text1, Text3,
                                    Text4,   Text5,      Text6, Text7};
    for (int i = 0; i < first.size(); ++i)
        setText(first.at(i), v.at(i));
    // The four time columns are converted from their stored form into the pickers.
    DTPicker3->setTime(referencetables::timeFromStored(v.at(col::EmergencyOpening)));
    DTPicker4->setTime(referencetables::timeFromStored(v.at(col::EmergencyClosing)));
    DTPicker1->setTime(referencetables::timeFromStored(v.at(col::NormalOpening)));
    DTPicker2->setTime(referencetables::timeFromStored(v.at(col::NormalClosing)));
    const QList<QWidget *> last = {Text8, Text9, Text10, Text11, Text12};
    // The last five boxes take the columns from Nurses onwards, with Text12 (Notes) last.
    for (int i = 0; i < last.size(); ++i)
        setText(last.at(i), v.at(col::Nurses + i));
}

void frmclinicprofile::setEditable(bool editable)
{
    // Locks or unlocks Save and the fourteen boxes from boxes(). The time pickers and the logo
    // buttons are not in that list and keep their state.
    Command1->setEnabled(editable);
    for (QWidget *box : boxes())
        box->setEnabled(editable);
}

void frmclinicprofile::nameRule()
{
    // Save is enabled if either field holds text, but Command1_Click still refuses unless both do.
    Command1->setEnabled(!txtName->text().isEmpty() || !txtaddress->toPlainText().isEmpty());
}

void frmclinicprofile::Text2_Change()
{
    const QString t = Text2->text();
    // An empty phone box is not validated.
    if (!t.isEmpty())
        mainmodule::ValidateNumber(t, Text2);
}

QStringList frmclinicprofile::values() const
{
    // Builds nine text columns, then four times (emergency opening, emergency closing, normal
    // opening, normal closing), then five text columns: 18 values in the same order showProfile
    // reads them.
    QStringList v;
    for (QWidget *box : {static_cast<QWidget *>(txtName), static_cast<QWidget *>(txtaddress),
                         static_cast<QWidget *>(Text2), static_cast<QWidget *>(Text1),
                         static_cast<QWidget *>(Text3), static_cast<QWidget *>(Text4),
                         static_cast<QWidget *>(Text5), static_cast<QWidget *>(Text6),
                         static_cast<QWidget *>(Text7)})
        v.append(textOf(box));
    for (QTimeEdit *p : {DTPicker3, DTPicker4, DTPicker1, DTPicker2})
        v.append(referencetables::timeToStored(p->time()));
    for (QWidget *box : {static_cast<QWidget *>(Text8), static_cast<QWidget *>(Text9),
                         static_cast<QWidget *>(Text10), static_cast<QWidget *>(Text11),
                         static_cast<QWidget *>(Text12)})
        v.append(textOf(box));
    return v;
}

void frmclinicprofile::Command1_Click()
{
    // Both starred fields are required, and nothing is written without them.
    if (txtName->text().isEmpty() || txtaddress->toPlainText().isEmpty()) {
        platform::msgBox(QStringLiteral("'*' fields are required..."));
        return;
    }
    QStringList v = values();
    try {
        // The logo first, then the row: a failure commits nothing.
        db::Transaction t(db::live());
        // The logo's file name is appended after the 18 columns from values.
        v.append(picturefiles::writeBmp(picture(), picturefiles::logoName()));
        referencetables::writeClinicProfile(v, !RecordExists);
        t.commit();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // The summary panel reads the new counts, telling a failure in a box, which waits.
    emit services::shell().profilesChanged();
    // Receivers of the signal may have closed this window; if so, its widgets are left alone.
    if (wasClosed())
        return;
    setEditable(false);
    // A saved row exists from now on, which changes the flag passed to the next
    // writeClinicProfile.
    RecordExists = true;
}

void frmclinicprofile::Command2_Click()
{
    setEditable(true);
}

void frmclinicprofile::Command3_Click()
{
    unloadForm();
}

void frmclinicprofile::cmdcadd_Click()
{
    // Logo choice and removal are left to ProfileForm's picture handling.
    choosePicture(QStringLiteral("select a logo to add"), photoFilter());
}

void frmclinicprofile::cmdcremove_Click()
{
    removePicture();
}

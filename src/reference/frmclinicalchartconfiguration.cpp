/*
 * Edits the clinical chart's six section titles in a child window. Form_Load signals that the
 * titles are being edited, then fills the boxes from referencetables::readChartTitles. Update asks
 * for confirmation, refuses if any box is empty and writes all the titles through
 * writeChartTitles. Reset clears the boxes after confirmation. Restore Default refills them from
 * defaultChartTitles without storing anything. Every one of these paths reaches the boxes through
 * titleBoxes, so the order Txt1 to txt6 is the order of the stored titles.
 */
#include "reference/frmclinicalchartconfiguration.h"

#include "platform/msgbox.h"
#include "platform/twips.h"
#include "reference/referencetables.h"
#include "services/mainmodule.h"
#include "services/shellservices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::place;

namespace {
// Client size in twips, set in the constructor and set again in Form_Load after setFixedFrame.
constexpr int ClientWidth = 6780;
constexpr int ClientHeight = 4200;
} // namespace

frmclinicalchartconfiguration::frmclinicalchartconfiguration(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmclinicalchartconfiguration"));
    setWindowTitle(QStringLiteral("Clinical Chart Configuration"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(ClientWidth, ClientHeight);

    Label1 = new QLabel(QStringLiteral("CLINICAL CHART CONFIGURATION"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.25);
    Label1->setFont(heading);
    Label1->setAlignment(Qt::AlignCenter);
    place(Label1, 120, 120, ClientWidth - 240, 405);

    // Captions as the window has always shown them, trailing blanks and all.
    const char *const captions[] = {
        "Title of Section 1 : ", "Title of Section 2 :", "Title of Section 3 : ",
        "Title of Section 4 :",  "Title of Section 5 :", "Title of Section 6 : "};
    const char *const boxNames[] = {"Txt1", "txt2", "txt3", "txt4", "txt5", "txt6"};
    // These point at the members, so the loop can fill Txt1 to txt6 and Label2 to Label7 by index;
    // all four arrays hold six entries, so ChartSections cannot exceed six.
    QLineEdit **boxes[] = {&Txt1, &txt2, &txt3, &txt4, &txt5, &txt6};
    QLabel **labels[] = {&Label2, &Label3, &Label4, &Label5, &Label6, &Label7};
    for (int i = 0; i < referencetables::ChartSections; ++i) {
        // Rows are 450 twips apart starting at 720. Section 6 sits at 720 + 5 * 450 = 2970 and its
        // box ends at 3315, above the buttons at 3600.
        const int top = 720 + i * 450;
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(boxNames[i]));
        place(box, 2160, top, 4500, 345);
        auto *label = new QLabel(QString::fromLatin1(captions[i]), this);
        // i + 2 gives Label2 for section 1 and Label7 for section 6, matching the member names.
        label->setObjectName(QStringLiteral("Label%1").arg(i + 2));
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(box);
        place(label, 120, top + 45, 1980, 285);
        *boxes[i] = box;
        *labels[i] = label;
    }

    const auto button = [this](const char *name, const char *caption, int left) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Not auto-default: a button does not become the default one when it takes focus.
        b->setAutoDefault(false);
        place(b, left, 3600, 1560, 375);
        return b;
    };
    cmdupdate = button("cmdupdate", "&Update", 120);
    cmdreset = button("cmdreset", "&Reset", 1800);
    cmdrestore = button("cmdrestore", "Restore &Default", 3480);
    cmdclose = button("cmdclose", "&Close", 5160);

    // Tab order runs from the six boxes in section order to the four buttons in their
    // left-to-right order.
    const QList<QWidget *> order = {Txt1, txt2,      txt3,     txt4,       txt5,
                                    txt6, cmdupdate, cmdreset, cmdrestore, cmdclose};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(cmdupdate, &QPushButton::clicked, this,
            &frmclinicalchartconfiguration::cmdupdate_Click);
    connect(cmdreset, &QPushButton::clicked, this, &frmclinicalchartconfiguration::cmdreset_Click);
    connect(cmdrestore, &QPushButton::clicked, this,
            &frmclinicalchartconfiguration::cmdrestore_Click);
    connect(cmdclose, &QPushButton::clicked, this, &frmclinicalchartconfiguration::cmdclose_Click);
}

QList<QLineEdit *> frmclinicalchartconfiguration::titleBoxes() const
{
    return {Txt1, txt2, txt3, txt4, txt5, txt6};
}

void frmclinicalchartconfiguration::Form_Load()
{
    // An open new-patient record book closes, unsaved typing and all: its titles are changing.
    emit services::shell().chartTitlesEditing();
    setFixedFrame();
    setClientSizeTwips(ClientWidth, ClientHeight);
    placeFromMain(3060, 0);
    // A failed read is reported and leaves the boxes empty. Fewer titles than boxes fill only the
    // first boxes, and extra titles are ignored.
    try {
        const QStringList titles = referencetables::readChartTitles();
        const QList<QLineEdit *> boxes = titleBoxes();
        for (int i = 0; i < boxes.size() && i < titles.size(); ++i)
            boxes.at(i)->setText(titles.at(i));
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void frmclinicalchartconfiguration::cmdupdate_Click()
{
    // Declining stores nothing and puts focus back on the first box.
    if (platform::msgBox(QStringLiteral("Confirm Update?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes) {
        Txt1->setFocus();
        return;
    }
    QStringList titles;
    // The first empty box ends the update before anything is written, so either all six titles go
    // to writeChartTitles or none do.
    for (QLineEdit *box : titleBoxes()) {
        // Blanks count as a title; only an empty box is refused.
        if (box->text().isEmpty()) {
            platform::msgBox(QStringLiteral("All fields are required"), QMessageBox::Ok,
                             platform::Icon::Warning);
            return;
        }
        titles.append(box->text());
    }
    // A failed write is reported and the success message is skipped.
    try {
        referencetables::writeChartTitles(titles);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    platform::msgBox(QStringLiteral("Clinical Chart configured successfully"), QMessageBox::Ok,
                     platform::Icon::Information);
}

void frmclinicalchartconfiguration::cmdreset_Click()
{
    if (platform::msgBox(QStringLiteral("Are you sure you want to reset?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    for (QLineEdit *box : titleBoxes())
        box->clear();
}

void frmclinicalchartconfiguration::cmdrestore_Click()
{
    // Each box takes the default at its own index; nothing is stored until Update.
    const QStringList defaults = referencetables::defaultChartTitles();
    const QList<QLineEdit *> boxes = titleBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setText(defaults.at(i));
}

void frmclinicalchartconfiguration::cmdclose_Click()
{
    unloadForm();
}

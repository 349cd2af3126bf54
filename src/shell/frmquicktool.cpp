/*
 * Fills a read-only summary panel from one practice-summary read at each load: the patient count,
 * up to five recent patients, and the clinic's nurse, staff and bed figures. A shared placeholder
 * stands wherever there is nothing to show. refresh reloads the panel by unloading it and showing
 * it again, which runs Form_Load anew.
 */
#include "shell/frmquicktool.h"

#include "platform/controls.h"
#include "platform/forms.h"
#include "services/mainmodule.h"
#include "shell/shelltables.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>

using platform::control;

namespace {
const QString NoRecord = QStringLiteral("no record found");

// The caption sits 30 twips below the row's top so it lines up with the taller box beside it.
QLabel *label(QWidget *parent, const char *name, const char *text, int top)
{
    return control<QLabel>(parent, name, text, 120, top + 30, 1800, 255);
}

QLineEdit *box(QWidget *parent, const char *name, const char *tip, int top)
{
    // Wide enough for "no record found" whole.
    auto *t = control<QLineEdit>(parent, name, 1980, top, 1560, 315);
    t->setToolTip(QString::fromUtf8(tip));
    t->setReadOnly(true);
    // Read-only figures: no caret or selection when the panel opens.
    t->setFocusPolicy(Qt::NoFocus);
    return t;
}
} // namespace

frmquicktool::frmquicktool(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmquicktool"));
    setWindowTitle(QStringLiteral("Informer"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(3660, 3900);

    Label1 = label(this, "Label1", "Total Patient Added", 120);
    Text1 = box(this, "Text1", "Total patient in available in database", 120);
    Label2 = label(this, "Label2", "Recently Added Patient", 540);
    Label2->resize(platform::px(3420), Label2->height());
    List1 = control<QListWidget>(this, "List1", 120, 870, 3420, 1500);
    List1->setToolTip(QStringLiteral("Patient added recently"));
    Label3 = label(this, "Label3", "No. of Nurses", 2520);
    Text2 = box(this, "Text2", "total nurses available in clinic", 2520);
    Label4 = label(this, "Label4", "No. of Other Staff", 2940);
    Text3 = box(this, "Text3", "total staff available in clinic", 2940);
    Label5 = label(this, "Label5", "No. of Beds", 3360);
    Text4 = box(this, "Text4", "total bed avalable in clinic", 3360);
    // The figures are read by their labels; a list takes no name from a label.
    Label1->setBuddy(Text1);
    Label3->setBuddy(Text2);
    Label4->setBuddy(Text3);
    Label5->setBuddy(Text4);
    List1->setAccessibleName(QStringLiteral("Recently Added Patient"));
}

void frmquicktool::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060 + 13665, 0);

    try {
        // The 5 asks for the latest five patients. If the read fails, the error is reported and
        // none of the fields below are set.
        const shelltables::PracticeSummary s = shelltables::readPracticeSummary(5);
        Text1->setText(QString::number(s.patients));
        List1->clear();
        // With no patients, the list shows the placeholder instead of staying empty.
        if (s.patients == 0)
            List1->addItem(NoRecord);
        else
            List1->addItems(s.latest);
        // Without a clinic profile, each staff and bed figure shows the placeholder.
        Text2->setText(s.haveProfile ? s.nurses : NoRecord);
        Text3->setText(s.haveProfile ? s.otherStaff : NoRecord);
        Text4->setText(s.haveProfile ? s.beds : NoRecord);
        // Show each value from its start when it is wider than its box.
        for (QLineEdit *box : {Text1, Text2, Text3, Text4})
            box->setCursorPosition(0);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

// Unloading first makes the next show build the panel again, so Form_Load reads the data afresh.
void frmquicktool::refresh()
{
    platform::Forms::unload<frmquicktool>();
    platform::Forms::show<frmquicktool>();
}

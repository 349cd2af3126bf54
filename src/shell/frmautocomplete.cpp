#include "shell/frmautocomplete.h"

#include "platform/forms.h"
#include "platform/twips.h"
#include "reference/frmaddkeyword.h"
#include "services/session.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using platform::place;

frmautocomplete::frmautocomplete(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmautocomplete"));
    setWindowTitle(QStringLiteral("Auto Complete Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(3855, 1770);

    Frame1 = new QGroupBox(QStringLiteral("Action"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    place(Frame1, 120, 240, 2175, 1215);

    ace = new QRadioButton(QStringLiteral("Auto Complete Enable"), Frame1);
    ace->setObjectName(QStringLiteral("ace"));
    place(ace, 120, 240, 1935, 375);
    acd = new QRadioButton(QStringLiteral("Auto Complete Disable"), Frame1);
    acd->setObjectName(QStringLiteral("acd"));
    place(acd, 120, 720, 1935, 375);

    cmdauk = new QPushButton(QStringLiteral("&Add keyword"), this);
    cmdauk->setObjectName(QStringLiteral("cmdauk"));
    place(cmdauk, 2400, 360, 1335, 495);
    cmdc = new QPushButton(QStringLiteral("&Close"), this);
    cmdc->setObjectName(QStringLiteral("cmdc"));
    place(cmdc, 2400, 960, 1335, 495);
    // The design's widths suit a narrower font than this system's: where a caption would be cut,
    // the frame, the buttons and the window move over by the difference.
    const int extra = std::max(ace->sizeHint().width(), acd->sizeHint().width()) - ace->width();
    if (extra > 0) {
        for (QWidget *w : {static_cast<QWidget *>(ace), static_cast<QWidget *>(acd)})
            w->resize(w->width() + extra, w->height());
        Frame1->resize(Frame1->width() + extra, Frame1->height());
        for (QWidget *w : {cmdauk, cmdc})
            w->move(w->x() + extra, w->y());
        setFixedSize(width() + extra, height());
    }
    for (QPushButton *b : {cmdauk, cmdc}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setTabOrder(ace, acd);
    setTabOrder(acd, cmdauk);
    setTabOrder(cmdauk, cmdc);

    // The choice applies however it is made: mouse, keys or an assistive tool.
    connect(ace, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ace_Click();
    });
    connect(acd, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            acd_Click();
    });
    connect(cmdauk, &QPushButton::clicked, this, &frmautocomplete::cmdauk_Click);
    connect(cmdc, &QPushButton::clicked, this, &frmautocomplete::cmdc_Click);
}

void frmautocomplete::Form_Load()
{
    (session().AutoCompleteOn ? ace : acd)->setChecked(true);
}

// The switch governs attaching only: a box that holds a word list keeps completing until
// another box takes the list.
void frmautocomplete::ace_Click()
{
    session().AutoCompleteOn = true;
}
void frmautocomplete::acd_Click()
{
    session().AutoCompleteOn = false;
}

void frmautocomplete::cmdauk_Click()
{
    platform::Forms::show<frmaddkeyword>();
}

void frmautocomplete::cmdc_Click()
{
    unloadForm();
}

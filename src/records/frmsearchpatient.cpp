#include "records/frmsearchpatient.h"

#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "records/frmpatientinfo.h"
#include "records/patientlistmodel.h"
#include "records/patientprocedures.h"
#include "records/patientsearch.h"
#include "records/searchstore.h"
#include "reference/wordlistmodel.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

using platform::control;
using recordstables::PatientColumn;
using recordstables::PatientNumber;

namespace {
const QString PatientId = QStringLiteral("Patient ID");
const QString FirstName = QStringLiteral("First Name");
const QString LastName = QStringLiteral("Last Name");
const QString DateOfBirth = QStringLiteral("Date Of Birth");
const QString DateOfEntry = QStringLiteral("Date Of Entry");
} // namespace

frmsearchpatient::frmsearchpatient(QWidget *parent) : Form(parent)
{
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setObjectName(QStringLiteral("frmsearchpatient"));
    setWindowTitle(QStringLiteral("Search Patient"));
    setClientSizeTwips(2970, 9645);

    frsearch =
        control<QGroupBox>(this, "frsearch", QStringLiteral("Search For"), 120, 120, 2775, 2415);
    txtsearchfor = control<QLineEdit>(frsearch, "txtsearchfor", 120, 360, 2535, 375);
    txtsearchfor->setToolTip(QStringLiteral("Enter detail"));
    txtsearchfor->setAccessibleName(QStringLiteral("Search For"));
    cmdgo = control<QPushButton>(frsearch, "cmdgo", QStringLiteral("&Go"), 120, 840, 495, 375);
    cmdgo->setToolTip(QStringLiteral("Click to search patient"));
    Command2 =
        control<QPushButton>(frsearch, "Command2", QStringLiteral("Show &All"), 720, 840, 975, 375);
    Command2->setToolTip(QStringLiteral("Click to show all patient available"));
    cmdrefersh = control<QPushButton>(frsearch, "cmdrefersh", QStringLiteral("&Refresh"), 1800, 840,
                                      855, 375);
    cmdrefersh->setToolTip(QStringLiteral("refresh llist"));
    lblsearchby = control<QLabel>(frsearch, "lblsearchby", QStringLiteral("Search By "), 120, 1320,
                                  1695, 255);
    Combo1 = control<QComboBox>(frsearch, "Combo1", 120, 1560, 2535, 315);
    Combo1->setEditable(true);
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setToolTip(QStringLiteral("Select search criteria"));
    lblsearchby->setBuddy(Combo1);
    lblpatientno = control<QLabel>(frsearch, "lblpatientno", 120, 2040, 975, 255);
    lblpatientno->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblpatientno->setTextFormat(Qt::PlainText);
    lblsearchstatus = control<QLabel>(frsearch, "lblsearchstatus",
                                      QStringLiteral(": Patient(s) Found"), 1320, 2040, 1335, 255);
    // The whole caption shows even where this font draws it wider than its place: it moves left
    // into the count's empty side, never past the frame.
    if (const int need = lblsearchstatus->sizeHint().width(); need > lblsearchstatus->width()) {
        const int right = platform::px(2775 - 120);
        lblsearchstatus->setGeometry(
            std::max(lblpatientno->x(), right - need), lblsearchstatus->y(),
            std::min(need, right - lblpatientno->x()), lblsearchstatus->height());
    }

    frpatientlist = control<QGroupBox>(this, "frpatientlist", QStringLiteral("Patient List"), 120,
                                       2640, 2775, 6975);
    // A view over a compact model: a million rows fill in about a second and take tens of
    // megabytes, where a list of items takes far more of both.
    m_model = new PatientListModel(this);
    m_delegate = new WordRowDelegate(this);
    lstpatientlist = control<QListView>(frpatientlist, "lstpatientlist", 120, 240, 2535, 6660);
    lstpatientlist->setUniformItemSizes(true);
    lstpatientlist->setModel(m_model);
    lstpatientlist->setItemDelegate(m_delegate);
    lstpatientlist->setSelectionMode(QAbstractItemView::SingleSelection);
    lstpatientlist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstpatientlist->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lstpatientlist->setContextMenuPolicy(Qt::PreventContextMenu);
    lstpatientlist->setToolTip(QStringLiteral("patient list"));
    lstpatientlist->setAccessibleName(QStringLiteral("Patient List"));
    lstpatientlist->viewport()->installEventFilter(this);
    // The list paints its whole area itself: a new list then redraws it alone, not the frame
    // around it (whose scaled borders cost more than the list).
    lstpatientlist->setAutoFillBackground(true);

    for (QPushButton *b : {cmdgo, Command2, cmdrefersh}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(txtsearchfor, Combo1);
    setTabOrder(Combo1, cmdgo);
    setTabOrder(cmdgo, lstpatientlist);
    setTabOrder(lstpatientlist, Command2);
    setTabOrder(Command2, cmdrefersh);

    connect(cmdgo, &QPushButton::clicked, this, &frmsearchpatient::cmdgo_Click);
    connect(Command2, &QPushButton::clicked, this, &frmsearchpatient::Command2_Click);
    connect(cmdrefersh, &QPushButton::clicked, this, &frmsearchpatient::cmdrefersh_Click);
    connect(Combo1, &QComboBox::activated, this, &frmsearchpatient::Combo1_Click);
    connect(lstpatientlist, &QListView::doubleClicked, this,
            &frmsearchpatient::lstpatientlist_DblClick);

    // This list holds the program's selected patient for the main window's patient items.
    services::shell().setSelectedPatientProvider(
        this,
        [this]() -> std::optional<services::ListedPatient> {
            if (!hasSelection())
                return std::nullopt;
            return selectedRow();
        },
        [this] {
            if (isVisible())
                lstpatientlist->setFocus();
        });
}

void frmsearchpatient::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(2970, 9645);
    placeFromMain(0, 0);
    Combo1->addItems({PatientId, FirstName, LastName, DateOfBirth, DateOfEntry});
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
    takeFaceColours();
}

void frmsearchpatient::takeFaceColours()
{
    // Saves: the "Search For" frame painted again beneath a button at each press and release, and
    // beneath the text box as a press takes its focus (its caption laid out each time), 0.45M of
    // a Go's 1.0M instructions (bench_search, Go Patient ID).
    // A control on a plain part of the frame's face fills its place with that colour before it
    // paints, so nothing beneath it is painted again; what it shows is the same.
    QImage face(frsearch->size(), QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    frsearch->render(&face, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    m_faceColour.clear();
    for (QWidget *w : {static_cast<QWidget *>(txtsearchfor), static_cast<QWidget *>(cmdgo),
                       static_cast<QWidget *>(Command2), static_cast<QWidget *>(cmdrefersh),
                       static_cast<QWidget *>(Combo1), static_cast<QWidget *>(lblpatientno)}) {
        const QRect place = w->geometry();
        bool plain = face.rect().contains(place) && !place.isEmpty();
        const QRgb first = plain ? face.pixel(place.topLeft()) : 0;
        plain = plain && qAlpha(first) == 255;
        for (int y = place.top(); plain && y <= place.bottom(); ++y)
            for (int x = place.left(); plain && x <= place.right(); ++x)
                plain = face.pixel(x, y) == first;
        w->setAttribute(Qt::WA_OpaquePaintEvent, plain);
        if (plain)
            m_faceColour.insert(w, QColor(first));
        w->removeEventFilter(this);
        w->installEventFilter(this);
        w->update();
    }
}

void frmsearchpatient::changeEvent(QEvent *e)
{
    Form::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        takeFaceColours();
}

void frmsearchpatient::Form_Unload()
{
    // A closed search has no selected patient, even before the window is deleted.
    services::shell().setSelectedPatientProvider(nullptr, {});
}

bool frmsearchpatient::hasSelection() const
{
    return !lstpatientlist->selectionModel()->selectedRows().isEmpty();
}

services::ListedPatient frmsearchpatient::selectedRow() const
{
    const QModelIndexList rows = lstpatientlist->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {qint64(0), {}};
    const int row = rows.first().row();
    return {m_model->patientId(row), patientsearch::namesOf(m_model->text(row))};
}

int frmsearchpatient::horizontalExtent() const
{
    return m_delegate->rowWidth();
}

void frmsearchpatient::showCount()
{
    lblpatientno->setText(QString::number(m_model->rowCount()));
    m_delegate->setRowWidth(m_model->widestRowWidth(lstpatientlist->font()));
    lstpatientlist->doItemsLayout();
}

void frmsearchpatient::cmdgo_Click()
{
    platform::runPendingEvents();
    if (wasClosed())
        return;
    m_model->clear();
    const QString text = txtsearchfor->text();
    if (text.isEmpty()) {
        platform::msgBox(QStringLiteral("Please enter detail for search"));
        if (wasClosed())
            return;
        txtsearchfor->setFocus();
    } else if (Combo1->currentText().isEmpty()) {
        platform::msgBox(QStringLiteral("Please select search criteria"));
        if (wasClosed())
            return;
        Combo1->setFocus();
    } else {
        search(Combo1->currentText(), text);
        if (wasClosed())
            return;
    }
    showCount();
}

void frmsearchpatient::search(const QString &criterion, const QString &text)
{
    using namespace recordstables;
    PatientListModel::Rows rows = m_model->reuse();
    m_model->measureAsFilled(rows, lstpatientlist->font());
    try {
        if (criterion == PatientId) {
            eachPatient(patientsByNumber(patientsearch::leadingNumber(text)),
                        [&rows](const PatientNumber &id, QByteArrayView f, QByteArrayView m,
                                QByteArrayView l) { rows.append(id, f, m, l); });
        } else if (criterion == FirstName || criterion == LastName) {
            const bool first = criterion == FirstName;
            const PatientColumn column = first ? PatientColumn::FirstName : PatientColumn::LastName;
            rows.setOrderKey(first ? 1 : 3);
            const patientsearch::NamePattern pattern(text);
            const bool check = !pattern.rangesAreExact();
            // The index narrows the rows to the pattern's literal start; the pattern itself, and
            // the case of letters the database does not fold, are checked here.
            for (const auto &range : pattern.ranges())
                eachPatient(patientsByName(column, range.from, range.to, range.exact),
                            [&](const PatientNumber &id, QByteArrayView f, QByteArrayView m,
                                QByteArrayView l) {
                                if (!check || pattern.matches(QString::fromUtf8(first ? f : l)))
                                    rows.append(id, f, m, l);
                            });
            rows.orderIgnoringCase();
        } else if (criterion == DateOfBirth || criterion == DateOfEntry) {
            const QDate date = platform::parseDate(text);
            if (!date.isValid()) {
                platform::msgBox(QStringLiteral("Please enter a valid date"), QMessageBox::Ok,
                                 platform::Icon::Warning);
                return;
            }
            rows.restart(QLatin1Char(' '));
            m_model->measureAsFilled(rows, lstpatientlist->font());
            eachPatient(patientsOnDate(criterion == DateOfBirth ? PatientColumn::BirthDate
                                                                : PatientColumn::EntryDate,
                                       date),
                        [&rows](const PatientNumber &id, QByteArrayView f, QByteArrayView m,
                                QByteArrayView l) { rows.append(id, f, m, l); });
        }
    } catch (const RuntimeError &e) {
        // The list keeps what was read before the failure.
        m_model->setRows(std::move(rows));
        mainmodule::ReportError(e);
        return;
    }
    m_model->setRows(std::move(rows));
}

void frmsearchpatient::Command2_Click()
{
    using namespace recordstables;
    platform::runPendingEvents();
    if (wasClosed())
        return;
    m_model->clear();
    txtsearchfor->clear();
    const QString criterion = Combo1->currentText();
    PatientColumn column;
    int key = 0;
    if (criterion.isEmpty() || criterion == PatientId) {
        column = PatientColumn::Number;
    } else if (criterion == FirstName) {
        column = PatientColumn::FirstName;
        key = 1;
    } else if (criterion == LastName) {
        column = PatientColumn::LastName;
        key = 3;
    } else if (criterion == DateOfEntry) {
        column = PatientColumn::EntryDate;
    } else if (criterion == DateOfBirth) {
        column = PatientColumn::BirthDate;
    } else {
        showCount();
        return;
    }
    PatientListModel::Rows rows = m_model->reuse();
    rows.setOrderKey(key);
    m_model->measureAsFilled(rows, lstpatientlist->font());
    try {
        eachPatient(allPatients(column),
                    [&rows](const PatientNumber &id, QByteArrayView f, QByteArrayView m,
                            QByteArrayView l) { rows.append(id, f, m, l); });
        rows.orderIgnoringCase();
        m_model->setRows(std::move(rows));
    } catch (const RuntimeError &e) {
        m_model->setRows(std::move(rows));
        mainmodule::ReportError(e);
        if (wasClosed())
            return;
    }
    showCount();
}

void frmsearchpatient::cmdrefersh_Click()
{
    m_model->clear();
    lblpatientno->setText(QString());
    m_delegate->setRowWidth(0);
}

void frmsearchpatient::Combo1_Click()
{
    const QString criterion = Combo1->currentText();
    if (criterion == DateOfEntry || criterion == DateOfBirth)
        platform::msgBox(QStringLiteral("Date Should Be in MM/DD/YYYY Format "), QMessageBox::Ok,
                         platform::Icon::Information);
}

void frmsearchpatient::lstpatientlist_DblClick()
{
    // The window is loaded afresh, so all its tabs show this patient; unsaved edits go unasked.
    platform::Forms::unload<frmpatientinfo>();
    // With no row selected this is patient 0, which OpenPatient reports as not there. A row
    // whose stored number is none the windows open is reported the same way: it never opens
    // another patient; nor does a number that more than one patient holds.
    const auto chosen =
        patientprocedures::choose(selectedRow(), patientprocedures::SharedNumber::OwnRowOnly);
    if (!chosen)
        return;
    session().CurrentPatientID = chosen->patientId;
    patientprocedures::OpenPatient(chosen->patientId, chosen->rowId);
}

void frmsearchpatient::lstpatientlist_MouseDown(Qt::MouseButton button, const QPoint &globalPos)
{
    if (button != Qt::RightButton)
        return;
    services::shell().popupMenu(2, globalPos);
}

bool frmsearchpatient::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Paint) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && m_faceColour.contains(w)) {
            QPainter painter(w);
            painter.fillRect(static_cast<QPaintEvent *>(e)->rect(), m_faceColour.value(w));
        }
    }
    if (watched == lstpatientlist->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::RightButton) {
            // The right button leaves the selection alone: the menu acts on the selected row.
            lstpatientlist_MouseDown(me->button(), me->globalPosition().toPoint());
            return true;
        }
        // The selected row stays the selected patient until Go, Show All or Refresh: a press
        // below the last row selects nothing and drops nothing.
        if (!lstpatientlist->indexAt(me->position().toPoint()).isValid()) {
            lstpatientlist->setFocus(Qt::MouseFocusReason);
            return true;
        }
    }
    if (watched == lstpatientlist->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        auto *me = static_cast<QMouseEvent *>(e);
        // A row's double click comes through the list's own signal; one on the blank area opens
        // the selected patient too, or patient 0 when none is selected.
        if (me->button() == Qt::LeftButton &&
            !lstpatientlist->indexAt(me->position().toPoint()).isValid()) {
            lstpatientlist_DblClick();
            return true;
        }
    }
    return Form::eventFilter(watched, e);
}

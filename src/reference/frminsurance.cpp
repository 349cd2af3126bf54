/*
 * Builds the insurance company window: a box with an Add button above a single-selection list with
 * a Remove button. Form_Load and both buttons end in refill, which reads the table again and
 * brings the list into line with it. refill keeps m_rows parallel to the list entries, so a list
 * row maps to a table rowid. Read and write failures arrive as RuntimeError and go to
 * mainmodule::ReportError, and the window stays open.
 */
#include "reference/frminsurance.h"

#include "platform/twips.h"
#include "reference/referencetables.h"
#include "services/mainmodule.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using platform::place;

namespace {
// Client size in twips, set in the constructor and again in Form_Load once the frame is fixed.
constexpr int ClientWidth = 4920;
constexpr int ClientHeight = 5400;
} // namespace

frminsurance::frminsurance(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frminsurance"));
    setWindowTitle(QStringLiteral("Insurance"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setClientSizeTwips(ClientWidth, ClientHeight);

    Label1 = new QLabel(QStringLiteral("Enter Insurance Company"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 120, 120, 4680, 255);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    place(Text1, 120, 420, 3480, 345);
    Label1->setBuddy(Text1);
    Command1 = new QPushButton(QStringLiteral("&Add"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 3720, 405, 1080, 375);

    lblinsurancecompanies = new QLabel(QStringLiteral("List of Insurance Companies"), this);
    lblinsurancecompanies->setObjectName(QStringLiteral("lblinsurancecompanies"));
    place(lblinsurancecompanies, 120, 960, 4680, 255);
    lstinsurance = new QListWidget(this);
    lstinsurance->setObjectName(QStringLiteral("lstinsurance"));
    lstinsurance->setSelectionMode(QAbstractItemView::SingleSelection);
    lstinsurance->setUniformItemSizes(true);
    place(lstinsurance, 120, 1260, 4680, 3480);
    lblinsurancecompanies->setBuddy(lstinsurance);
    Command2 = new QPushButton(QStringLiteral("&Remove"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, 3720, 4860, 1080, 375);

    // Neither button takes the default role when it has focus, so Enter does not press whichever
    // button was last focused.
    for (QPushButton *b : {Command1, Command2})
        b->setAutoDefault(false);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, lstinsurance);
    setTabOrder(lstinsurance, Command2);

    connect(Command1, &QPushButton::clicked, this, &frminsurance::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frminsurance::Command2_Click);
}

void frminsurance::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(ClientWidth, ClientHeight);
    placeFromMain(3060, 0);
    try {
        refill();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void frminsurance::refill()
{
    std::vector<referencetables::InsuranceRow> rows = referencetables::readInsuranceRows();
    // Only the entries that differ are replaced: an Add or a Remove changes one entry of what may
    // be a long list, and making every entry anew would cost more than reading the table.
    const auto same = [](const referencetables::InsuranceRow &a,
                         const referencetables::InsuranceRow &b) {
        return a.rowid == b.rowid && a.name == b.name;
    };
    // front counts the leading entries equal in both lists and back the trailing ones. Example:
    // old A,B,C,D and new A,C,D give front 1 and back 2, so only B is taken out and nothing is
    // inserted.
    const size_t before = m_rows.size(), after = rows.size();
    size_t front = 0, back = 0;
    while (front < before && front < after && same(m_rows[front], rows[front]))
        ++front;
    // The bounds before - front and after - front keep the back run from counting entries the
    // front run already took. For example, old A,A and new A give front 1 and back 0.
    while (back < before - front && back < after - front &&
           same(m_rows[before - 1 - back], rows[after - 1 - back]))
        ++back;
    // Taking entries out one at a time moves the ones below each time: many go faster at once.
    constexpr size_t FewEntries = 64;
    // With more than 64 old entries to drop, the whole list is cleared instead. front and back go
    // to 0 so the insert below puts back every row.
    if (before - front - back > FewEntries) {
        front = 0;
        back = 0;
        lstinsurance->clear();
    } else {
        // takeItem always removes at index front, because the entries below move up after each
        // removal; the loop only counts.
        for (size_t i = front; i < before - back; ++i)
            delete lstinsurance->takeItem(int(front));
    }
    QStringList names;
    names.reserve(qsizetype(after - front - back));
    for (size_t i = front; i < after - back; ++i)
        names.append(rows[i].name);
    // The new names go in between the kept leading and trailing runs.
    lstinsurance->insertItems(int(front), names);
    // From here m_rows matches the list entry for entry.
    m_rows = std::move(rows);
    // As a list filled anew: nothing selected, the first entries in view.
    lstinsurance->setCurrentItem(nullptr);
    lstinsurance->clearSelection();
    lstinsurance->scrollToTop();
}

void frminsurance::Command1_Click()
{
    try {
        // An empty box adds nothing, but the list is still read again.
        if (!Text1->text().isEmpty())
            referencetables::addInsurance(Text1->text());
        refill();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // The box is cleared only after success, so a failed add keeps the typed name.
    Text1->clear();
}

void frminsurance::Command2_Click()
{
    // Exactly the selected row goes, never a namesake that differs only in case.
    const QList<QListWidgetItem *> picked = lstinsurance->selectedItems();
    // With single selection there is at most one picked item; -1 stands for none.
    const int row = picked.isEmpty() ? -1 : lstinsurance->row(picked.first());
    try {
        // The row is removed by the rowid held in m_rows. No selection, or a row beyond m_rows,
        // removes nothing, and the list is still refreshed.
        if (row >= 0 && size_t(row) < m_rows.size())
            referencetables::removeInsurance(m_rows.at(size_t(row)).rowid);
        refill();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

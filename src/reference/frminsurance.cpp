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
    const auto rows = referencetables::readInsuranceRows();
    QStringList names;
    names.reserve(qsizetype(rows.size()));
    m_rowIds.clear();
    m_rowIds.reserve(rows.size());
    for (const auto &r : rows) {
        names.append(r.name);
        m_rowIds.push_back(r.rowid);
    }
    lstinsurance->clear();
    lstinsurance->addItems(names);
}

void frminsurance::Command1_Click()
{
    try {
        if (!Text1->text().isEmpty())
            referencetables::addInsurance(Text1->text());
        refill();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    Text1->clear();
}

void frminsurance::Command2_Click()
{
    // Exactly the selected row goes, never a namesake that differs only in case.
    const QList<QListWidgetItem *> picked = lstinsurance->selectedItems();
    const int row = picked.isEmpty() ? -1 : lstinsurance->row(picked.first());
    try {
        if (row >= 0 && size_t(row) < m_rowIds.size())
            referencetables::removeInsurance(m_rowIds.at(size_t(row)));
        refill();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

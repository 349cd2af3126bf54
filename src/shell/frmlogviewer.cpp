/*
 * Shows the audit log in a read-only table that is filled once, when the window loads. The
 * constructor builds an empty model and view. Form_Load reads the log, sets the columns and rows,
 * and passes each value through shown, which turns stored date and time text into the user's
 * regional formats. A failed read is reported and leaves the grid empty.
 */
#include "shell/frmlogviewer.h"

#include "platform/program.h"
#include "platform/twips.h"
#include "services/mainmodule.h"
#include "shell/shelltables.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// Stored dates and times are shown as the user's regional settings show them.
QString shown(const QString &column, const QVariant &value)
{
    // Only the columns named eventdate and eventtime are converted. Any other column, and any
    // value that does not parse in the expected form (an impossible day, or a time without
    // seconds), is shown as stored.
    const QString text = value.toString();
    if (column == QLatin1String("eventdate")) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return platform::shortDate(d);
    } else if (column == QLatin1String("eventtime")) {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        if (t.isValid())
            return platform::longTime(t);
    }
    return text;
}
} // namespace

frmlogviewer::frmlogviewer(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmlogviewer"));
    setWindowTitle(QStringLiteral("Log Viewer"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setClientSizeTwips(7095, 6240);

    m_rows = new QStandardItemModel(this);
    MSFlexGrid1 = new QTableView(this);
    MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
    MSFlexGrid1->setModel(m_rows);
    // Cells are never edited and only one cell can be selected at a time, so the grid only
    // displays the log.
    MSFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSFlexGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    MSFlexGrid1->verticalHeader()->setDefaultSectionSize(platform::px(240));
    MSFlexGrid1->verticalHeader()->setMinimumWidth(platform::px(240));
    platform::place(MSFlexGrid1, 0, 0, 7095, 6240);
}

void frmlogviewer::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060, 0);
    try {
        const shelltables::AuditLog log = shelltables::readAuditLog();
        // The column count is set before the labels so that every label has a column. A row with
        // more values than columns has its extra values dropped, and a shorter row leaves its last
        // cells empty.
        m_rows->setColumnCount(log.columns.size());
        m_rows->setHorizontalHeaderLabels(log.columns);
        m_rows->setRowCount(log.rows.size());
        for (int r = 0; r < log.rows.size(); ++r) {
            // The grid's fixed first column carries no text.
            m_rows->setVerticalHeaderItem(r, new QStandardItem(QString()));
            const auto &row = log.rows[r];
            for (int c = 0; c < row.size() && c < log.columns.size(); ++c)
                m_rows->setItem(r, c, new QStandardItem(shown(log.columns[c], row[c])));
        }
        MSFlexGrid1->resizeColumnsToContents();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

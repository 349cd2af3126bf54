/*
 * Reads a live window's controls by object name for a report. Every lookup starts from the window
 * itself, so a closed window (its QPointer gone) gives empty text, 0 rows and empty cells.
 */
#include "reports/reportsource.h"

#include "platform/controls.h"
#include "platform/flexgrid.h"

#include <QLabel>

namespace {
template <class T> T *find(QWidget *window, const QString &name)
{
    if (!window)
        return nullptr;
    // findChild searches only the descendants, so the window itself is tested first. If it matches
    // the name but is not a T, no search of its children is made.
    if (window->objectName() == name)
        return qobject_cast<T *>(window);
    return window->findChild<T *>(name);
}
} // namespace

QString WindowSource::text(const QString &control) const
{
    QWidget *w = find<QWidget>(m_window, control);
    if (!w)
        return QString();
    // A label gives its caption; any other widget gives the text platform::boxText reads from it.
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return platform::boxText(w);
}

int WindowSource::rows(const QString &grid) const
{
    const auto *g = find<platform::FlexGrid>(m_window, grid);
    return g ? g->Rows() : 0;
}

QString WindowSource::cell(const QString &grid, int row, int col) const
{
    const auto *g = find<platform::FlexGrid>(m_window, grid);
    return g ? g->TextMatrix(row, col) : QString();
}

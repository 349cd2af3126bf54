/*
 * Checks that platform::UniformListView behaves like a QListView with uniform item sizes. The two
 * lists sit side by side in one window, each with its own copy of the same model. Every step in a
 * fixed list is applied to both, and after each step the test compares the scroll bars, row
 * rectangles, hit tests, current row, selection and pixels. The data rows vary the row count, the
 * row lengths and the vertical scroll mode.
 */
#include "platform/uniformlistview.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <algorithm>

namespace {

// Rows numbered from 0, each as long as its number's place in lengths says.
QStringList rowsOf(int count, const QList<int> &lengths)
{
    // lengths must not be empty: row i takes lengths[i % size]. With {5, 2, 11}, row 4 is "4 ww".
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QStringLiteral("%1 ").arg(i) +
                    QString(lengths[i % lengths.size()], QLatin1Char('w'));
    return rows;
}

// Every seventh row from the fourth is disabled: keys pass over it, clicks leave it unselected.
class Rows : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QStringListModel::flags(index);
        // Rows 3, 10, 17 and so on lose ItemIsEnabled.
        if (index.row() % 7 == 3)
            f &= ~Qt::ItemIsEnabled;
        return f;
    }
};

QList<int> selectedRows(const QListView &v)
{
    QList<int> rows;
    for (const QModelIndex &i : v.selectionModel()->selectedIndexes())
        rows << i.row();
    // Sorted, so two selections with the same rows compare equal whatever order they were made in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct Bars
{
    int minimum, maximum, value, singleStep, pageStep;
    bool visible;
    // The steps of a bar with nowhere to go do nothing: a list leaves them as they were when
    // its viewport was last smaller, and sets them again when the bar has a range.
    bool operator==(const Bars &o) const
    {
        return minimum == o.minimum && maximum == o.maximum && value == o.value &&
               visible == o.visible &&
               (maximum == minimum || (singleStep == o.singleStep && pageStep == o.pageStep));
    }
};

Bars barsOf(const QScrollBar *b)
{
    return {b->minimum(), b->maximum(), b->value(), b->singleStep(), b->pageStep(), b->isVisible()};
}

QString describe(const QScrollBar *b)
{
    // Gives failure messages text such as " 0..500 at 250 steps 1/20", with " hidden" added for a
    // hidden bar.
    return QStringLiteral(" %1..%2 at %3 steps %4/%5%6")
        .arg(b->minimum())
        .arg(b->maximum())
        .arg(b->value())
        .arg(b->singleStep())
        .arg(b->pageStep())
        .arg(b->isVisible() ? "" : " hidden");
}

struct Step
{
    // Names the step in failure messages.
    QString what;
    // Runs on one list with that list's own model, never the other's.
    std::function<void(QListView &, Rows &)> apply;
};

} // namespace

class tst_uniformlistview : public QObject
{
    Q_OBJECT
private slots:
    void asAListOfUniformRows_data();
    void asAListOfUniformRows();
};

void tst_uniformlistview::asAListOfUniformRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QAbstractItemView::ScrollMode>("vertically");
    const struct
    {
        const char *name;
        QAbstractItemView::ScrollMode mode;
    } modes[] = {{"a pixel at a time", QAbstractItemView::ScrollPerPixel},
                 {"a row at a time", QAbstractItemView::ScrollPerItem}};
    for (const auto &m : modes) {
        // The same six cases are made once for each vertical scroll mode, so there are twelve rows
        // in all.
        QTest::addRow("empty, %s", m.name) << 0 << QList<int>{3} << m.mode;
        QTest::addRow("one row, %s", m.name) << 1 << QList<int>{3} << m.mode;
        QTest::addRow("fits, %s", m.name) << 12 << QList<int>{3, 9} << m.mode;
        QTest::addRow("long, %s", m.name) << 20000 << QList<int>{5, 2, 11} << m.mode;
        QTest::addRow("first row wider than the list, %s", m.name)
            << 300 << QList<int>{80, 4} << m.mode;
        QTest::addRow("later rows wider than the first, %s", m.name)
            << 300 << QList<int>{4, 80} << m.mode;
    }
}

// Whatever happens to it, the list lays out, scrolls, finds, moves, selects and draws its rows
// as a list of uniform item sizes does.
void tst_uniformlistview::asAListOfUniformRows()
{
    QFETCH(int, count);
    QFETCH(QList<int>, lengths);
    QFETCH(QAbstractItemView::ScrollMode, vertically);
    // Two models with the same rows, so a step that edits one list's rows leaves the other's for
    // its own turn.
    Rows plainRows(rowsOf(count, lengths)), gridRows(rowsOf(count, lengths));
    // Both lists side by side in one window, whose focus stays in a box between steps: each
    // list is drawn in the same window state, and what the window shows is what each list drew
    // as it scrolled and redrew its rows in parts.
    QWidget window;
    window.resize(700, 220);
    QLineEdit elsewhere(&window);
    // The box sits below both lists, at y 205, and is where the focus rests between steps.
    elsewhere.setGeometry(0, 205, 100, 15);
    QListView plain(&window);
    plain.setUniformItemSizes(true);
    platform::UniformListView grid(&window);
    QListView *const views[] = {&plain, &grid};
    Rows *const models[] = {&plainRows, &gridRows};
    for (int v = 0; v < 2; ++v) {
        views[v]->setModel(models[v]);
        views[v]->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        views[v]->setVerticalScrollMode(vertically);
        // The lists are at x 0 and x 350, each 260 by 200 pixels.
        views[v]->setGeometry(v * 350, 0, 260, 200);
    }
    window.show();
    // The window is made active so setFocus calls take effect at once.
    QApplication::setActiveWindow(&window);
    elsewhere.setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The offscreen screen hands out only an unscaled window: on a scaled one, what each list
    // draws as a whole is compared below, not what it drew in parts.
    const auto shown = [&window](const QListView &v) {
        // Two null images compare equal, so on a scaled screen this check always passes and the
        // whole-list grabs in focused carry the comparison.
        return window.devicePixelRatio() != 1.0
                   ? QImage()
                   : window.screen()->grabWindow(window.winId()).toImage().copy(v.geometry());
    };
    // Each list as drawn with the keyboard's focus.
    const auto focused = [&elsewhere](QListView &v) {
        // processEvents lets the focus change and any repaint it asks for happen before the grab.
        v.setFocus();
        QCoreApplication::processEvents();
        const QImage image = v.grab().toImage();
        elsewhere.setFocus();
        QCoreApplication::processEvents();
        return image;
    };
    const auto keys = [](const QList<int> &pressed) {
        // The keys are copied into the returned step, so it can run once for each list.
        return [pressed](QListView &v, Rows &) {
            for (const int key : pressed)
                QTest::keyClick(&v, Qt::Key(key));
        };
    };
    const auto click = [](QPoint at, Qt::KeyboardModifiers with = {}) {
        return [at, with](QListView &v, Rows &) {
            // at is in viewport coordinates.
            QTest::mouseClick(v.viewport(), Qt::LeftButton, with, at);
        };
    };

    const QList<Step> steps = {
        {QStringLiteral("shown"), [](QListView &, Rows &) {}},
        {QStringLiteral("laid out"), [](QListView &v, Rows &) { v.doItemsLayout(); }},
        {QStringLiteral("scrolled to the middle"),
         [](QListView &v, Rows &m) {
             // The middle row is centred, and the horizontal bar goes to half its range.
             v.scrollTo(m.index(m.rowCount() / 2), QAbstractItemView::PositionAtCenter);
             v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum() / 2);
         }},
        {QStringLiteral("a larger font"),
         [](QListView &v, Rows &) {
             QFont f = v.font();
             // The font grows by 1.6 times, which changes the row height and width.
             f.setPointSizeF(f.pointSizeF() * 1.6);
             v.setFont(f);
         }},
        {QStringLiteral("resized"), [](QListView &v, Rows &) { v.resize(330, 150); }},
        {QStringLiteral("other rows"),
         [](QListView &v, Rows &m) {
             // The new row count is half the old plus 3: 20000 rows become 10003, and an empty
             // list gets 3.
             m.setStringList(rowsOf(m.rowCount() / 2 + 3, {40, 1}));
             v.doItemsLayout();
         }},
        {QStringLiteral("a wider row added at the end"),
         [](QListView &, Rows &m) {
             const int at = m.rowCount();
             m.insertRows(at, 1);
             // The new row is 120 'm's, wider than any row before it.
             m.setData(m.index(at), QString(120, QLatin1Char('m')));
         }},
        {QStringLiteral("the last row current"),
         [](QListView &v, Rows &m) { v.setCurrentIndex(m.index(m.rowCount() - 1)); }},
        // Keys move and select as in a list, over disabled rows.
        {QStringLiteral("home, down, down, down, down"),
         keys({Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})},
        {QStringLiteral("page down twice"), keys({Qt::Key_PageDown, Qt::Key_PageDown})},
        {QStringLiteral("up, up, page up"), keys({Qt::Key_Up, Qt::Key_Up, Qt::Key_PageUp})},
        {QStringLiteral("end, left, right, page up"),
         keys({Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp})},
        {QStringLiteral("a click on a row"), click(QPoint(30, 40))},
        {QStringLiteral("a click below the rows or on a disabled one"), click(QPoint(30, 195))},
        {QStringLiteral("up and down past a disabled row"),
         [](QListView &v, Rows &m) {
             v.setCurrentIndex(m.index(4));
             QTest::keyClick(&v, Qt::Key_Up);
             QTest::keyClick(&v, Qt::Key_Up);
             QTest::keyClick(&v, Qt::Key_Down);
         }},
        {QStringLiteral("a click on a disabled row in sight"),
         [](QListView &v, Rows &m) {
             // indexAt gives −1 when no row is there, so top falls back to 0.
             const int top = qMax(0, v.indexAt(QPoint(5, 5)).row());
             // The first row at or after top with row % 7 == 3: top 5 gives 10, top 3 gives 3, and
             // top 4 gives 10.
             const int off = top + (10 - top % 7) % 7;
             if (off < m.rowCount())
                 QTest::mouseClick(v.viewport(), Qt::LeftButton, {},
                                   v.visualRect(m.index(off)).center());
         }},
        {QStringLiteral("several rows, shift and page down"),
         [](QListView &v, Rows &) {
             v.setSelectionMode(QAbstractItemView::ExtendedSelection);
             QTest::keyClick(&v, Qt::Key_Home);
             QTest::keyClick(&v, Qt::Key_PageDown, Qt::ShiftModifier);
             QTest::keyClick(&v, Qt::Key_Down, Qt::ShiftModifier);
         }},
        {QStringLiteral("a shift click"), click(QPoint(100, 150), Qt::ShiftModifier)},
        {QStringLiteral("the wheel"),
         [](QListView &v, Rows &) {
             // An angle delta of −240 is two steps of the wheel, downward.
             QWheelEvent down(QPointF(50, 50), v.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                              QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
             QCoreApplication::sendEvent(v.viewport(), &down);
         }},
        {QStringLiteral("a row scrolled to the bottom"),
         [](QListView &v, Rows &m) {
             v.scrollTo(m.index(m.rowCount() * 2 / 3), QAbstractItemView::PositionAtBottom);
         }},
        {QStringLiteral("a row above scrolled into sight"),
         [](QListView &v, Rows &m) { v.scrollTo(m.index(m.rowCount() / 3)); }},
        {QStringLiteral("a row scrolled to the top"),
         [](QListView &v, Rows &m) {
             v.scrollTo(m.index(m.rowCount() - 2), QAbstractItemView::PositionAtTop);
         }},
        {QStringLiteral("alternate rows coloured"),
         [](QListView &v, Rows &) { v.setAlternatingRowColors(true); }},
        {QStringLiteral("right to left"),
         [](QListView &v, Rows &) { v.setLayoutDirection(Qt::RightToLeft); }},
        {QStringLiteral("left to right, rows removed from the middle"),
         [](QListView &v, Rows &m) {
             v.setLayoutDirection(Qt::LeftToRight);
             // A third of the rows, starting a third of the way down, are removed.
             m.removeRows(m.rowCount() / 3, m.rowCount() / 3);
         }},
        // The scroll bars' grooves are drawn anew for another state or palette.
        {QStringLiteral("disabled"), [](QListView &v, Rows &) { v.setEnabled(false); }},
        {QStringLiteral("enabled in another palette"),
         [](QListView &v, Rows &) {
             QPalette p = v.palette();
             p.setColor(QPalette::Button, QColor(40, 70, 120));
             p.setColor(QPalette::Window, QColor(200, 180, 90));
             v.setPalette(p);
             v.setEnabled(true);
         }},
        {QStringLiteral("the palette back"),
         [](QListView &v, Rows &) { v.setPalette(QPalette()); }},
    };
    for (const Step &step : steps) {
        for (int v = 0; v < 2; ++v) {
            // The step runs on the plain list first, then on the grid.
            step.apply(*views[v], *models[v]);
            // A click gives a list the focus; it goes back before the other list's turn.
            elsewhere.setFocus();
            QCoreApplication::processEvents();
        }
        // Layouts asked for later are done.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The failure message carries both lists' scroll bars after the step.
        const QByteArray when =
            (step.what + QStringLiteral(": bars ") + describe(grid.verticalScrollBar()) +
             describe(grid.horizontalScrollBar()) + QStringLiteral(" against ") +
             describe(plain.verticalScrollBar()) + describe(plain.horizontalScrollBar()))
                .toUtf8();
        QVERIFY2(barsOf(grid.verticalScrollBar()) == barsOf(plain.verticalScrollBar()), when);
        QVERIFY2(barsOf(grid.horizontalScrollBar()) == barsOf(plain.horizontalScrollBar()), when);
        const int rows = gridRows.rowCount();
        // Checks rows 0, 1, the middle and the last, skipping any that do not exist. With no rows
        // every one is skipped; with one row only row 0 is checked.
        for (const int r : {0, 1, rows / 2, rows - 1}) {
            if (r < 0 || r >= rows)
                continue;
            QCOMPARE(grid.visualRect(gridRows.index(r)), plain.visualRect(plainRows.index(r)));
        }
        // A point with no row under it must give −1 in both lists.
        for (const QPoint at : {QPoint(5, 5), QPoint(40, 100), QPoint(250, 190)})
            QCOMPARE(grid.indexAt(at).row(), plain.indexAt(at).row());
        QVERIFY2(grid.currentIndex().row() == plain.currentIndex().row(), when);
        QVERIFY2(selectedRows(grid) == selectedRows(plain), when);
        // Compares what the window shows of each list, drawn in parts as it scrolled.
        QVERIFY2(shown(grid) == shown(plain), when);
        QVERIFY2(focused(grid) == focused(plain), when);
    }
}

QTEST_MAIN(tst_uniformlistview)
#include "tst_uniformlistview.moc"

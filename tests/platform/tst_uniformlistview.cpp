#include "platform/uniformlistview.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

namespace {

// Rows numbered from 0, each as long as its number's place in lengths says.
QStringList rowsOf(int count, const QList<int> &lengths)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QStringLiteral("%1 ").arg(i) +
                    QString(lengths[i % lengths.size()], QLatin1Char('w'));
    return rows;
}

struct Bars
{
    int minimum, maximum, value, singleStep, pageStep;
    bool visible;
    bool operator==(const Bars &o) const
    {
        return minimum == o.minimum && maximum == o.maximum && value == o.value &&
               singleStep == o.singleStep && pageStep == o.pageStep && visible == o.visible;
    }
};

Bars barsOf(const QScrollBar *b)
{
    return {b->minimum(), b->maximum(), b->value(), b->singleStep(), b->pageStep(), b->isVisible()};
}

QString describe(const QScrollBar *b)
{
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
    QString what;
    std::function<void(QListView &, QStringListModel &)> apply;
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
    QTest::addRow("empty") << 0 << QList<int>{3};
    QTest::addRow("one row") << 1 << QList<int>{3};
    QTest::addRow("fits") << 12 << QList<int>{3, 9};
    QTest::addRow("long") << 20000 << QList<int>{5, 2, 11};
    QTest::addRow("first row wider than the list") << 300 << QList<int>{80, 4};
    QTest::addRow("later rows wider than the first") << 300 << QList<int>{4, 80};
}

// Whatever happens to it, the list lays out, scrolls, finds and draws its rows as a list of
// uniform item sizes does.
void tst_uniformlistview::asAListOfUniformRows()
{
    QFETCH(int, count);
    QFETCH(QList<int>, lengths);
    QStringListModel plainRows(rowsOf(count, lengths)), gridRows(rowsOf(count, lengths));
    QListView plain;
    plain.setUniformItemSizes(true);
    platform::UniformListView grid;
    QListView *const views[] = {&plain, &grid};
    QStringListModel *const models[] = {&plainRows, &gridRows};
    for (int v = 0; v < 2; ++v) {
        views[v]->setModel(models[v]);
        views[v]->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        views[v]->resize(260, 200);
        views[v]->show();
    }

    const QList<Step> steps = {
        {QStringLiteral("shown"), [](QListView &, QStringListModel &) {}},
        {QStringLiteral("laid out"), [](QListView &v, QStringListModel &) { v.doItemsLayout(); }},
        {QStringLiteral("scrolled to the middle"),
         [](QListView &v, QStringListModel &m) {
             v.scrollTo(m.index(m.rowCount() / 2), QAbstractItemView::PositionAtCenter);
             v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum() / 2);
         }},
        {QStringLiteral("a larger font"),
         [](QListView &v, QStringListModel &) {
             QFont f = v.font();
             f.setPointSizeF(f.pointSizeF() * 1.6);
             v.setFont(f);
         }},
        {QStringLiteral("resized"), [](QListView &v, QStringListModel &) { v.resize(330, 150); }},
        {QStringLiteral("other rows"),
         [](QListView &v, QStringListModel &m) {
             m.setStringList(rowsOf(m.rowCount() / 2 + 3, {40, 1}));
             v.doItemsLayout();
         }},
        {QStringLiteral("a wider row added at the end"),
         [](QListView &, QStringListModel &m) {
             const int at = m.rowCount();
             m.insertRows(at, 1);
             m.setData(m.index(at), QString(120, QLatin1Char('m')));
         }},
        {QStringLiteral("the last row current"),
         [](QListView &v, QStringListModel &m) { v.setCurrentIndex(m.index(m.rowCount() - 1)); }},
        // The scroll bars' grooves are drawn anew for another state or palette.
        {QStringLiteral("disabled"), [](QListView &v, QStringListModel &) { v.setEnabled(false); }},
        {QStringLiteral("enabled in another palette"),
         [](QListView &v, QStringListModel &) {
             QPalette p = v.palette();
             p.setColor(QPalette::Button, QColor(40, 70, 120));
             p.setColor(QPalette::Window, QColor(200, 180, 90));
             v.setPalette(p);
             v.setEnabled(true);
         }},
        {QStringLiteral("the palette back"),
         [](QListView &v, QStringListModel &) { v.setPalette(QPalette()); }},
    };
    for (const Step &step : steps) {
        for (int v = 0; v < 2; ++v)
            step.apply(*views[v], *models[v]);
        // Layouts asked for later are done.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QByteArray when =
            (step.what + QStringLiteral(": bars ") + describe(grid.verticalScrollBar()) +
             describe(grid.horizontalScrollBar()) + QStringLiteral(" against ") +
             describe(plain.verticalScrollBar()) + describe(plain.horizontalScrollBar()))
                .toUtf8();
        QVERIFY2(barsOf(grid.verticalScrollBar()) == barsOf(plain.verticalScrollBar()), when);
        QVERIFY2(barsOf(grid.horizontalScrollBar()) == barsOf(plain.horizontalScrollBar()), when);
        const int rows = gridRows.rowCount();
        for (const int r : {0, 1, rows / 2, rows - 1}) {
            if (r < 0 || r >= rows)
                continue;
            QCOMPARE(grid.visualRect(gridRows.index(r)), plain.visualRect(plainRows.index(r)));
        }
        for (const QPoint at : {QPoint(5, 5), QPoint(40, 100), QPoint(250, 190)})
            QCOMPARE(grid.indexAt(at).row(), plain.indexAt(at).row());
        QVERIFY2(grid.grab().toImage() == plain.grab().toImage(), when);
    }
}

QTEST_MAIN(tst_uniformlistview)
#include "tst_uniformlistview.moc"

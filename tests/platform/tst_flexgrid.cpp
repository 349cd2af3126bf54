#include "platform/flexgrid.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using platform::FlexGrid;

class tst_flexgrid : public QObject
{
    Q_OBJECT
private slots:
    void headerRowAndCells();
    void readsLeaveTheCurrentCell();
    void appendAndRemove();
    void columnsFitTheirContent();
    void wrappedLastColumnReadsWhole();
    void fitMatchesMeasuringEveryCell_data();
    void fitMatchesMeasuringEveryCell();
};

void tst_flexgrid::headerRowAndCells()
{
    FlexGrid g;
    g.setFixedCols(1);
    g.showResult({"Test_Report_ID", "testname"}, {{7, "ECG"}, {7, "X-ray"}});
    QCOMPARE(g.Rows(), 3);
    QCOMPARE(g.Cols(), 3);
    QCOMPARE(g.TextMatrix(0, 0), QString());
    QCOMPARE(g.TextMatrix(0, 1), QStringLiteral("Test_Report_ID"));
    QCOMPARE(g.TextMatrix(2, 2), QStringLiteral("X-ray"));
    // The header row and the fixed column cannot be selected; data cells can.
    QVERIFY(!(g.item(0, 1)->flags() & Qt::ItemIsSelectable));
    QVERIFY(!(g.item(1, 0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(g.item(1, 1)->flags() & Qt::ItemIsSelectable);

    g.setTextMatrix(1, 2, QStringLiteral("<b>ECG</b>"));
    QCOMPARE(g.TextMatrix(1, 2), QStringLiteral("<b>ECG</b>"));
    // Outside the grid: nothing is written, nothing is read.
    g.setTextMatrix(9, 9, QStringLiteral("x"));
    QCOMPARE(g.TextMatrix(9, 9), QString());
    QCOMPARE(g.Rows(), 3);
}

void tst_flexgrid::readsLeaveTheCurrentCell()
{
    FlexGrid g;
    g.showResult({"a", "b", "c"}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    g.setRow(2);
    g.setCol(1);
    for (int r = 0; r < g.Rows(); ++r)
        for (int c = 0; c < g.Cols(); ++c)
            (void)g.TextMatrix(r, c);
    QCOMPARE(g.Row(), 2);
    QCOMPARE(g.Col(), 1);
}

void tst_flexgrid::appendAndRemove()
{
    FlexGrid g;
    g.showResult({"a", "b"}, {});
    QCOMPARE(g.Rows(), 1);
    const int row = g.appendRow();
    QCOMPARE(row, 1);
    QCOMPARE(g.Row(), 1);
    g.setTextMatrix(row, 1, QStringLiteral("new"));
    QCOMPARE(g.TextMatrix(1, 1), QStringLiteral("new"));
    g.removeRow(0); // the header row stays
    QCOMPARE(g.Rows(), 2);
    g.removeRow(1);
    QCOMPARE(g.Rows(), 1);
    QCOMPARE(g.TextMatrix(0, 0), QStringLiteral("a"));
}

namespace {
// Whether a cell shows its whole text on one line at its column's width.
bool wholeOnOneLine(const FlexGrid &g, int row, int col)
{
    return g.fontMetrics().horizontalAdvance(g.TextMatrix(row, col)) + 6 < g.columnWidth(col);
}

int widthOfAll(const FlexGrid &g)
{
    int sum = 0;
    for (int c = 0; c < g.Cols(); ++c)
        sum += g.columnWidth(c);
    return sum;
}
} // namespace

// Each column as wide as its widest text, the header row's included; the last takes the room
// left; widths follow the content as it comes.
void tst_flexgrid::columnsFitTheirContent()
{
    FlexGrid g;
    g.resize(700, 200);
    g.setFitColumns();
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.showResult({"Test_Report_ID", "testdate", "testname", "testresult"},
                 {{7, "15 Dec 2026", "ECG", "Normal"}});
    const auto allWhole = [&g] {
        for (int c = 0; c < g.Cols(); ++c)
            for (int r = 0; r < g.Rows(); ++r)
                if (!wholeOnOneLine(g, r, c))
                    return false;
        return true;
    };
    QTRY_VERIFY(allWhole());
    QCOMPARE(widthOfAll(g), g.viewport()->width());
    QVERIFY(g.columnWidth(3) > g.columnWidth(2));

    // A longer text that arrives later widens its column; past the room, the grid scrolls.
    const int r = g.appendRow();
    g.setTextMatrix(r, 2, QStringLiteral("Full blood count with differential and film"));
    g.setTextMatrix(r, 3, QString(120, QLatin1Char('x')));
    QTRY_VERIFY(allWhole());
    QVERIFY(widthOfAll(g) > g.viewport()->width());
    // A wider grid gives the last column the room.
    g.setTextMatrix(r, 3, QStringLiteral("Low"));
    g.resize(1200, 200);
    QTRY_COMPARE(widthOfAll(g), g.viewport()->width());
}

// With wrap, a narrow grid keeps the last column readable: nothing needs scrolling sideways and
// every line of a long or multi-line text shows.
void tst_flexgrid::wrappedLastColumnReadsWhole()
{
    FlexGrid g;
    g.setFixedRows(1);
    g.setFixedCols(0);
    g.resize(320, 300);
    g.setFitColumns(true, 0.5);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.setCols(4);
    g.setRows(2);
    const QStringList header = {"Name of Nurse", "Patient ID", "Time", "Observations"};
    for (int c = 0; c < 4; ++c)
        g.setTextMatrix(0, c, header[c]);
    const QString observation = QStringLiteral(
        "Temperature 37.9 C, resting well.\nDrank two glasses of water.\nSlept through the night.");
    g.setTextMatrix(1, 0, QStringLiteral("Nurse Hallie Brandt"));
    g.setTextMatrix(1, 1, QStringLiteral("50"));
    g.setTextMatrix(1, 2, QStringLiteral("15 Dec 2026 09:58:58"));
    g.setTextMatrix(1, 3, observation);
    QTRY_VERIFY(g.rowHeight(1) >= 3 * g.fontMetrics().lineSpacing());
    QVERIFY(widthOfAll(g) <= g.viewport()->width());
    QVERIFY(g.columnWidth(3) >= g.viewport()->width() / 3);
    // Every word stands whole in its column.
    for (int c = 0; c < 4; ++c)
        for (const QString &word :
             g.TextMatrix(1, c).split(QRegularExpression(QStringLiteral("\\s+"))))
            QVERIFY2(g.fontMetrics().horizontalAdvance(word) + 6 < g.columnWidth(c),
                     qPrintable(word));
    // The rows are as tall as their lines need: the observation's whole text is in view.
    QTextDocument layout;
    layout.setDefaultFont(g.font());
    layout.setDocumentMargin(0);
    layout.setPlainText(observation);
    layout.setTextWidth(g.columnWidth(3) - 7); // the cell's margins and grid line
    QVERIFY(g.rowHeight(1) >= int(layout.size().height()));
}

void tst_flexgrid::fitMatchesMeasuringEveryCell_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("width");
    QTest::newRow("one line") << false << 460;
    for (const int width : {260, 330, 460, 610})
        QTest::addRow("wrapped in %d pixels", width) << true << width;
}

// Long grids are fitted without shaping every cell: the widths still hold every text, within a
// few pixels of the widest, and the rows are as tall as Qt's own measure of each makes them.
void tst_flexgrid::fitMatchesMeasuringEveryCell()
{
    QFETCH(bool, wrap);
    QFETCH(int, width);
    FlexGrid g;
    g.resize(width, 300);
    g.setFitColumns(wrap, 0.5);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QStringList words = {
        "AV",         "To",     "Wa",   "fi",      "LT",   "r.",       "yy",
        "kerning",    "AWAY",   "1.",   "Tylenol", "W",    "ff",       "\u00e9t\u00e9",
        "\u6c34",     "x,",     "VAT",  "--",      "2026", "08:00:00", "1",
        "well-being", "and/or", "leaf", "Mar",     "(ok)", "yf"};
    g.setCols(4);
    g.setRows(400);
    quint32 seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int r = 0; r < g.Rows(); ++r) {
        if (r % 37 == 5)
            continue; // an empty row
        for (int c = 0; c < 4; ++c) {
            QString text;
            const int n = int(next() % (c == 3 ? 14 : 4)) + 1;
            for (int w = 0; w < n; ++w) {
                text += words[int(next() % words.size())];
                text += next() % 9 == 0 ? QStringLiteral("\n") : QStringLiteral(" ");
            }
            g.setTextMatrix(r, c, text.trimmed());
        }
    }
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVector<int> heights;
    for (int r = 0; r < g.Rows(); ++r)
        heights.append(g.rowHeight(r));
    const QFontMetrics fm(g.font());
    for (int c = 0; c < 4; ++c) {
        int widest = 0;
        for (int r = 0; r < g.Rows(); ++r)
            for (const QString &line : g.TextMatrix(r, c).split(QLatin1Char('\n')))
                widest = std::max(widest, fm.horizontalAdvance(line));
        if (!wrap && c < 3) {
            QVERIFY2(g.columnWidth(c) >= widest + 6, qPrintable(QString::number(c)));
            QVERIFY2(g.columnWidth(c) <= widest + 14, qPrintable(QString::number(c)));
        }
    }
    if (!wrap)
        return;
    g.resizeRowsToContents();
    for (int r = 0; r < g.Rows(); ++r)
        QVERIFY2(g.rowHeight(r) == heights[r], qPrintable(QStringLiteral("row %1: %2, measured %3")
                                                              .arg(r)
                                                              .arg(heights[r])
                                                              .arg(g.rowHeight(r))));
}

QTEST_MAIN(tst_flexgrid)
#include "tst_flexgrid.moc"

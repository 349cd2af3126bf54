#include "support/gridcells.h"

#include "platform/flexgrid.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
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
    void longTextStaysInTheGrid_data();
    void longTextStaysInTheGrid();
    void headerRowStaysInView_data();
    void headerRowStaysInView();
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

// A grid whose cells say what room their text needs, as the view asks its delegate.
class SizedGrid : public FlexGrid
{
public:
    QSize need(int row, int col) const
    {
        const QModelIndex index = model()->index(row, col);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        return itemDelegateForIndex(index)->sizeHint(option, index);
    }
    Qt::Alignment alignment() const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return option.displayAlignment;
    }
};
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
    QCOMPARE(widthOfAll(&g), g.viewport()->width());
    QVERIFY(g.columnWidth(3) > g.columnWidth(2));

    // A longer text that arrives later widens its column; past the room, the grid scrolls.
    const int r = g.appendRow();
    g.setTextMatrix(r, 2, QStringLiteral("Full blood count with differential and film"));
    g.setTextMatrix(r, 3, QString(120, QLatin1Char('x')));
    QTRY_VERIFY(allWhole());
    QVERIFY(widthOfAll(&g) > g.viewport()->width());
    // A wider grid gives the last column the room.
    g.setTextMatrix(r, 3, QStringLiteral("Low"));
    g.resize(1200, 200);
    QTRY_COMPARE(widthOfAll(&g), g.viewport()->width());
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
    QVERIFY(widthOfAll(&g) <= g.viewport()->width());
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
    g.resize(width, 600); // tall enough that no row reaches the grid's height
    g.setFitColumns(wrap, 0.5);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    const QStringList words = {"AV",
                               "To",
                               "Wa",
                               "fi",
                               "LT",
                               "r.",
                               "yy",
                               "kerning",
                               "AWAY",
                               "1.",
                               "Tylenol",
                               "W",
                               "ff",
                               "\u00e9t\u00e9",
                               "\u6c34",
                               "x,",
                               "VAT",
                               "--",
                               "2026",
                               "08:00:00",
                               "1",
                               "well-being",
                               "and/or",
                               "leaf",
                               "Mar",
                               "(ok)",
                               "yf",
                               "Zo\u00eb",
                               "M\u00fcller",
                               "na\u00efve",
                               "\u0393\u03b5\u03ce\u03c1\u03b3\u03b9\u03bf\u03c2",
                               "\u0410\u043d\u043d\u0430",
                               "caf\u00e9-au-lait"};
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

void tst_flexgrid::longTextStaysInTheGrid_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    const QString name = QStringLiteral("Hallie ").repeated(4572).trimmed();
    const struct
    {
        const char *name;
        int column;
        QString text;
    } texts[] = {
        {"URL", 3,
         "Dressing as in https://example.org/clinic/protocols/post-operative-care/"
         "wound-dressing-v2.pdf twice a day"},
        {"slashes", 3, "left/right/left/right/left/right/left/right/left/right/left/right"},
        {"CJK", 3,
         QString::fromUtf8("\u60a3\u8005\u306f\u591c\u9593\u3088\u304f\u7720\u308a\u3001"
                           "\u671d\u98df\u3092\u5b8c\u98df\u3057\u305f\u3002\u4f53\u6e29"
                           "\u306f\u4e09\u5341\u4e03\u5ea6\u3067\u5b89\u5b9a\u3057\u3066"
                           "\u3044\u308b\u3002")},
        {"Thai", 3,
         QString::fromUtf8("\u0e1c\u0e39\u0e49\u0e1b\u0e48\u0e27\u0e22\u0e19\u0e2d\u0e19"
                           "\u0e2b\u0e25\u0e31\u0e1a\u0e2a\u0e1a\u0e32\u0e22\u0e15\u0e25"
                           "\u0e2d\u0e14\u0e04\u0e37\u0e19\u0e41\u0e25\u0e30\u0e23\u0e31"
                           "\u0e1a\u0e1b\u0e23\u0e30\u0e17\u0e32\u0e19\u0e2d\u0e32\u0e2b"
                           "\u0e32\u0e23")},
        {"a run of 300", 3, QString(300, QLatin1Char('W'))},
        {"a name of 32,000 characters", 0, name},
        {"32,000 characters without a blank", 0, QString(32000, QLatin1Char('x'))},
    };
    // The observation window's grid and the nurse chart's, in pixels.
    for (const QSize size : {QSize(321, 193), QSize(433, 353)})
        for (const auto &t : texts)
            QTest::addRow("%s, %d pixels", t.name, size.width()) << size << t.column << t.text;
}

// Whatever a cell holds, the grid needs no sideways scrolling: text wraps where Unicode allows
// and a run too long for its column breaks anywhere; the number and time stay whole; no row is
// taller than the view, and a cell that cannot show its whole text has it as its tool tip.
void tst_flexgrid::longTextStaysInTheGrid()
{
    QFETCH(QSize, size);
    QFETCH(int, column);
    QFETCH(QString, text);
    SizedGrid g;
    g.resize(size);
    g.setFitColumns(true, 0.5);
    g.setWholeColumn(1);
    g.setWholeColumn(2);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.setCols(4);
    g.setRows(4);
    const QStringList header = {"Name of Nurse", "Patient ID", "Time", "Observations"};
    const QStringList usual = {"Nurse Brandt", "12345", "15 Dec 2026 09:58:58",
                               "Slept well, ate breakfast."};
    for (int c = 0; c < 4; ++c) {
        g.setTextMatrix(0, c, header[c]);
        for (int r = 1; r < 4; ++r)
            g.setTextMatrix(r, c, r == 2 && c == column ? text : usual[c]);
    }
    QTRY_VERIFY(g.isFitted());
    QCOMPARE(widthOfAll(&g), g.viewport()->width());
    QCOMPARE(g.horizontalScrollBar()->maximum(), 0);
    // Cells read from their top: a row cut at the view's height shows its start.
    QVERIFY(g.alignment() & Qt::AlignTop);
    for (int r = 1; r < 4; ++r) {
        QVERIFY2(g.rowHeight(r) <= g.viewport()->height(), qPrintable(QString::number(r)));
        for (int c = 0; c < 4; ++c) {
            const QString cell = g.TextMatrix(r, c);
            g.scrollTo(g.model()->index(r, c));
            // No line is cut at the cell's side.
            QVERIFY2(g.need(r, c).width() <= g.columnWidth(c) - 1,
                     qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
            if (c == 1 || c == 2)
                QVERIFY(g.fontMetrics().horizontalAdvance(cell) + 6 < g.columnWidth(c));
            const QString tip = cellToolTip(&g, g.model()->index(r, c));
            if (g.need(r, c).height() <= g.rowHeight(r) - 1)
                QCOMPARE(tip, QString());
            else if (cell.size() <= 4000)
                QCOMPARE(tip, cell);
            else
                QCOMPARE(tip, cell.left(4000) + QChar(0x2026));
        }
    }
}

void tst_flexgrid::headerRowStaysInView_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("columns to their content") << false;
    QTest::newRow("wrapped") << true;
}

// The header row stays in view while the rows scroll under it; it is still row 0 of the grid
// and names the columns for screen readers.
void tst_flexgrid::headerRowStaysInView()
{
    QFETCH(bool, wrap);
    FlexGrid g;
    g.resize(320, 160);
    g.setFitColumns(wrap);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.setCols(3);
    g.setRows(40);
    const QStringList header = {"Test ID", "Date", "Name of Test"};
    for (int c = 0; c < 3; ++c)
        g.setTextMatrix(0, c, header[c]);
    for (int r = 1; r < 40; ++r)
        for (int c = 0; c < 3; ++c)
            g.setTextMatrix(r, c, QStringLiteral("row %1").arg(r));
    QTRY_VERIFY(g.isFitted());
    QCOMPARE(widthOfAll(&g), g.viewport()->width());
    QHeaderView *shown = g.horizontalHeader();
    QVERIFY(shown->isVisible());
    const QRect place = shown->geometry();
    QVERIFY(place.height() >= g.fontMetrics().height());
    QVERIFY(place.bottom() < g.viewport()->geometry().top());
    const QImage before = g.grab(place).toImage();
    QSet<QRgb> colours; // the header's texts and lines are drawn
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            colours.insert(before.pixel(x, y));
    QVERIFY(colours.size() > 3);

    g.setCurrentCell(39, 1);
    QTRY_VERIFY(g.rowViewportPosition(1) < 0);
    QCOMPARE(shown->geometry(), place);
    QCOMPARE(g.grab(place).toImage(), before);
    QVERIFY(g.indexAt(QPoint(2, 2)).row() > 0);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(g.TextMatrix(0, c), header[c]);
        QCOMPARE(g.model()->headerData(c, Qt::Horizontal).toString(), header[c]);
    }
    g.setTextMatrix(0, 2, QStringLiteral("Test"));
    QCOMPARE(g.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Test"));

    // Without a fixed row, row 0 is one of the rows.
    g.setFixedRows(0);
    QVERIFY(!shown->isVisible());
    QVERIFY(!g.isRowHidden(0));
}

QTEST_MAIN(tst_flexgrid)
#include "tst_flexgrid.moc"

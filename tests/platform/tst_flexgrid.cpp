#include "platform/flexgrid.h"

#include <QTest>

using platform::FlexGrid;

class tst_flexgrid : public QObject
{
    Q_OBJECT
private slots:
    void headerRowAndCells();
    void readsLeaveTheCurrentCell();
    void appendAndRemove();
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

QTEST_MAIN(tst_flexgrid)
#include "tst_flexgrid.moc"

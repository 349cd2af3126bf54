#include "platform/printers.h"
#include "support/privatecups.h"

#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The default printer as the printing system gives it: a print server of the test's own with
// queues on Letter and A4 paper.
class tst_printers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void jobsUseTheQueuesPaper_data();
    void jobsUseTheQueuesPaper();
    void aRefusedJobIsKnown();

private:
    bool printOneJob(bool *accepted);
    std::unique_ptr<PrivateCups> cups;
};

void tst_printers::initTestCase()
{
    cups = std::make_unique<PrivateCups>();
    QVERIFY2(cups->error().isEmpty(), qPrintable(cups->error()));
    QVERIFY2(cups->addQueue("letter", {"Letter", "A4"}, "Letter"), qPrintable(cups->error()));
    QVERIFY2(cups->addQueue("a4", {"Letter", "A4"}, "A4"), qPrintable(cups->error()));
    QVERIFY2(cups->addQueue("letteronly", {"Letter"}, "Letter"), qPrintable(cups->error()));
}

void tst_printers::cleanupTestCase()
{
    cups.reset();
}

bool tst_printers::printOneJob(bool *accepted)
{
    const auto job = platform::defaultPrintJob();
    if (!job)
        return false;
    QPainter painter;
    if (!painter.begin(&job->printer()))
        return false;
    painter.drawText(QPointF(100, 100), QStringLiteral("zevra"));
    if (!painter.end())
        return false;
    *accepted = job->submit();
    return true;
}

void tst_printers::jobsUseTheQueuesPaper_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<int>("paperId");
    QTest::addColumn<QString>("pageSize");
    QTest::newRow("Letter by default") << "letter" << int(QPageSize::Letter) << "612 x 792 pts";
    QTest::newRow("A4 by default") << "a4" << int(QPageSize::A4) << "595 x 842 pts";
    QTest::newRow("Letter only") << "letteronly" << int(QPageSize::Letter) << "612 x 792 pts";
}

void tst_printers::jobsUseTheQueuesPaper()
{
    QFETCH(QString, queue);
    QFETCH(int, paperId);
    QFETCH(QString, pageSize);
    QVERIFY2(cups->setDefault(queue), qPrintable(cups->error()));
    QCOMPARE(platform::defaultPaper().id(), QPageSize::PageSizeId(paperId));
    {
        const auto job = platform::defaultPrintJob();
        QVERIFY(job);
        QCOMPARE(job->printer().pageLayout().pageSize().id(), QPageSize::PageSizeId(paperId));
    }

    // The job reaches the queue on that paper.
    const QStringList before = cups->spooled();
    bool accepted = false;
    QVERIFY(printOneJob(&accepted));
    QVERIFY(accepted);
    const QStringList after = cups->spooled();
    QCOMPARE(after.size(), before.size() + 1);
    QProcess info;
    info.start("pdfinfo", {after.last()});
    QVERIFY(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(QRegularExpression("Page size: +" + pageSize)), qPrintable(text));
}

void tst_printers::aRefusedJobIsKnown()
{
    QVERIFY2(cups->setDefault("a4"), qPrintable(cups->error()));
    QVERIFY2(cups->reject("a4"), qPrintable(cups->error()));
    const int before = cups->spooled().size();
    bool accepted = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("print job refused by a4"));
    QVERIFY(printOneJob(&accepted));
    QVERIFY(!accepted);
    QCOMPARE(cups->spooled().size(), before);
}

QTEST_MAIN(tst_printers)
#include "tst_printers.moc"

#include "support/sectiontitles.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

void checkSectionTitle(const QLabel *title, QWidget *box, const QLabel *icon, const QString &text)
{
    QCOMPARE(title->text(), text);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QVERIFY(!title->buddy()); // a buddy would make "&" an access key
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), text);
    QCOMPARE(icon->accessibleName(), QStringLiteral("Print ") + text);
    QTextDocument tip;
    tip.setHtml(icon->toolTip());
    QCOMPARE(Qt::mightBeRichText(icon->toolTip()) ? tip.toPlainText() : icon->toolTip(),
             QStringLiteral("Print ") + text);
}

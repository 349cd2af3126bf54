/*
 * Fails the running test unless a section title is shown the way sections must show it. It checks
 * the title label, the box's accessible name and the print icon's name and tip. It then takes one
 * of two branches, chosen by whether the text fits the label.
 */
#include "support/sectiontitles.h"

#include "records/sectiontitle.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

namespace {
// A rich tip is rendered to plain text so it can be compared with the plain title; a plain tip
// comes back untouched, since reading it as HTML could change characters such as '<'.
QString plainToolTip(const QWidget *w)
{
    QTextDocument tip;
    tip.setHtml(w->toolTip());
    return Qt::mightBeRichText(w->toolTip()) ? tip.toPlainText() : w->toolTip();
}
} // namespace

void checkSectionTitle(const SectionTitle *title, QWidget *box, const QLabel *icon,
                       const QString &text)
{
    QCOMPARE(title->text(), text);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QVERIFY(!title->buddy()); // a buddy would make "&" an access key
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), text);
    QCOMPARE(icon->accessibleName(), QStringLiteral("Print ") + text);
    QCOMPARE(plainToolTip(icon), QStringLiteral("Print ") + text);
    const QFontMetrics fm(title->font());
    // The width is measured with the label's own font against its contents rect, so the branch
    // follows the label's layout, not the text's length in characters.
    if (fm.horizontalAdvance(text) <= title->contentsRect().width()) {
        QCOMPARE(title->shown(), text);
        QCOMPARE(title->toolTip(), QString());
    } else {
        QVERIFY2(title->shown().endsWith(QChar(0x2026)), qPrintable(title->shown()));
        QVERIFY(text.startsWith(title->shown().chopped(1)));
        QVERIFY(fm.horizontalAdvance(title->shown()) <= title->contentsRect().width());
        QCOMPARE(plainToolTip(title), text);
    }
}

/*
 * Checks that platform::KeptScrollBar shows the same pixels as a plain QScrollBar in the same
 * state. CountingStyle counts the scroll-bar draws of both bars together. Those counts show when
 * the kept bar asks the style to draw again and when it does not. Each test installs a new style
 * for the application before its bars are made.
 */
#include "platform/scrollbars.h"

#include <QApplication>
#include <QImage>
#include <QProxyStyle>
#include <QStyleOptionComplex>
#include <QTest>

#include <cmath>

namespace {

// The application's style, counting the scroll bars it draws.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        // Counts scroll-bar draws only; every other control passes through uncounted.
        if (control == CC_ScrollBar)
            ++drawn;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // Mutable because the draw method it counts in is const.
    mutable int drawn = 0;
};

struct Bar
{
    Qt::Orientation orientation;
    int maximum;
    int value;
    bool enabled;
    Qt::LayoutDirection direction;
};

void setUp(QScrollBar &bar, const Bar &b)
{
    bar.setOrientation(b.orientation);
    // Fixed sizes keep the two bars' grabs the same size, so they can be compared.
    bar.resize(b.orientation == Qt::Vertical ? QSize(16, 420) : QSize(380, 16));
    bar.setRange(0, b.maximum);
    bar.setPageStep(20);
    bar.setValue(b.value);
    bar.setEnabled(b.enabled);
    bar.setLayoutDirection(b.direction);
}

} // namespace

// Declared so Bar can be a QTest column.
Q_DECLARE_METATYPE(Bar)

class tst_scrollbars : public QObject
{
    Q_OBJECT
private slots:
    void drawnAsTheStyleDrawsIt_data();
    void drawnAsTheStyleDrawsIt();
    void touchedBarDrawnAfresh();
};

void tst_scrollbars::drawnAsTheStyleDrawsIt_data()
{
    QTest::addColumn<Bar>("bar");
    QTest::addColumn<Bar>("then");
    for (const Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        const char *name = o == Qt::Vertical ? "vertical" : "horizontal";
        const auto row = [&](const char *what, Bar b, Bar then) {
            QTest::addRow("%s %s", name, what) << b << then;
        };
        row("long list, then another", {o, 18815, 0, true, Qt::LeftToRight},
            {o, 58753, 0, true, Qt::LeftToRight});
        row("short list grown", {o, 30, 0, true, Qt::LeftToRight},
            {o, 60, 0, true, Qt::LeftToRight});
        row("scrolled", {o, 500, 0, true, Qt::LeftToRight}, {o, 500, 250, true, Qt::LeftToRight});
        row("to the end", {o, 500, 250, true, Qt::LeftToRight},
            {o, 500, 500, true, Qt::LeftToRight});
        row("nothing to scroll", {o, 0, 0, true, Qt::LeftToRight},
            {o, 10, 0, true, Qt::LeftToRight});
        row("disabled", {o, 500, 100, true, Qt::LeftToRight},
            {o, 500, 100, false, Qt::LeftToRight});
        row("right to left", {o, 500, 100, true, Qt::LeftToRight},
            {o, 500, 100, true, Qt::RightToLeft});
    }
}

// Its pixels are a plain scroll bar's, the first time, drawn again unchanged, and after a change.
void tst_scrollbars::drawnAsTheStyleDrawsIt()
{
    QFETCH(Bar, bar);
    QFETCH(Bar, then);
    // setStyle hands the style to the application; the test keeps a plain pointer only to read its
    // count.
    auto *style = new CountingStyle;
    QApplication::setStyle(style);
    platform::KeptScrollBar kept;
    QScrollBar plain;
    const auto same = [&](const char *when) {
        const QImage a = kept.grab().toImage(), b = plain.grab().toImage();
        QVERIFY2(!a.isNull() && a == b, when);
    };
    // At a fractional pixel ratio every paint is the style's.
    const qreal ratio = kept.devicePixelRatioF();
    // afresh is 1 at a fractional device pixel ratio, where the kept bar draws on its second paint
    // too.
    const int afresh = ratio == std::floor(ratio) ? 0 : 1;
    setUp(kept, bar);
    setUp(plain, bar);
    style->drawn = 0;
    same("first");
    // The first grabs draw both bars once each: 2.
    QCOMPARE(style->drawn, 2);
    same("again");
    // Unchanged, only the plain bar draws again, giving 3; at a fractional ratio the kept bar
    // draws too, giving 4.
    QCOMPARE(style->drawn, 3 + afresh);
    setUp(kept, then);
    setUp(plain, then);
    same("changed");
    // After the change both bars draw once more: 2 more than the last count.
    QCOMPARE(style->drawn, 5 + afresh);
}

// Hovered or pressed, the bar shows it: it is drawn afresh, as a plain bar is.
void tst_scrollbars::touchedBarDrawnAfresh()
{
    auto *style = new CountingStyle;
    QApplication::setStyle(style);
    platform::KeptScrollBar kept;
    QScrollBar plain;
    for (QScrollBar *b : {static_cast<QScrollBar *>(&kept), &plain})
        setUp(*b, {Qt::Vertical, 500, 100, true, Qt::LeftToRight});
    // Grabbed once before the count is reset, so the kept bar has already drawn its untouched
    // state.
    QCOMPARE(kept.grab().toImage(), plain.grab().toImage());
    for (QScrollBar *b : {static_cast<QScrollBar *>(&kept), &plain})
        b->setAttribute(Qt::WA_UnderMouse);
    style->drawn = 0;
    QCOMPARE(kept.grab().toImage(), plain.grab().toImage());
    // Under the mouse, both bars draw: the kept bar does not keep its earlier picture.
    QCOMPARE(style->drawn, 2);
    kept.setSliderDown(true);
    plain.setSliderDown(true);
    for (QScrollBar *b : {static_cast<QScrollBar *>(&kept), &plain})
        b->setAttribute(Qt::WA_UnderMouse, false);
    QCOMPARE(kept.grab().toImage(), plain.grab().toImage());
    // Pressed, both bars draw again, for 4 in all.
    QCOMPARE(style->drawn, 4);
}

QTEST_MAIN(tst_scrollbars)
#include "tst_scrollbars.moc"

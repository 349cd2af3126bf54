#include "support/testenv.h"
#include "support/windowcatalog.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "reference/frmdiseaseandcondition.h"
#include "shell/mdifrmzevra.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTextDocument>

using WindowOpener = std::function<QWidget *(mdifrmzevra *)>;
Q_DECLARE_METATYPE(WindowOpener)

namespace {
// A caption as drawn: "&&" is an ampersand, a single "&" marks the mnemonic and takes no room.
QString drawn(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}

QString describe(const QWidget *w, const QString &text, QSize need, QSize room)
{
    return QStringLiteral("%1 (%2) \"%3\": needs %4x%5 px, has %6x%7")
        .arg(w->objectName().isEmpty() ? QStringLiteral("<unnamed>") : w->objectName(),
             QString::fromLatin1(w->metaObject()->className()), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

// One line or word-wrapped text in a rectangle, measured with the control's font.
bool fits(const QFont &font, const QString &text, const QRect &room, bool wrap, QSize *need)
{
    const QFontMetrics fm(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
    const QRect r =
        fm.boundingRect(QRect(room.topLeft(), QSize(room.width(), 100000)), flags, text);
    *need = r.size();
    return r.width() <= room.width() && r.height() <= room.height();
}

void checkLabel(const QLabel *l, QStringList *faults)
{
    if (l->text().isEmpty() || !l->pixmap().isNull())
        return;
    QString text = l->text();
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    } else if (l->buddy()) {
        text = drawn(text);
    }
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->indent() > 0)
        room.adjust(l->indent(), 0, 0, 0);
    QSize need;
    if (!fits(l->font(), text, room, l->wordWrap(), &need))
        faults->append(describe(l, text, need, room.size()));
}

void checkButton(const QAbstractButton *b, QStringList *faults)
{
    if (b->text().isEmpty())
        return;
    const QString text = drawn(b->text());
    QRect room;
    if (auto *push = qobject_cast<const QPushButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = push->text();
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
        if (!push->icon().isNull())
            room.adjust(push->iconSize().width() + 4, 0, 0, 0);
    } else if (auto *check = qobject_cast<const QCheckBox *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(check);
        opt.text = check->text();
        room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
    } else if (auto *radio = qobject_cast<const QRadioButton *>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(radio);
        opt.text = radio->text();
        room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio);
    } else {
        return; // tool buttons show pictures
    }
    room = room.intersected(b->rect());
    QSize need;
    // A button's caption is one line; the height is the control's.
    if (!fits(b->font(), text, room, false, &need) && need.width() > room.width())
        faults->append(describe(b, text, need, room.size()));
}

void checkFrame(const QGroupBox *g, QStringList *faults)
{
    if (g->title().isEmpty())
        return;
    const QString text = drawn(g->title());
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int need = QFontMetrics(g->font()).horizontalAdvance(text);
    // The caption starts inside the frame and must end before the frame does.
    if (label.left() + need > g->width())
        faults->append(describe(g, text, QSize(label.left() + need, label.height()), g->size()));
}

// A read-only box shows a value the user cannot scroll to the end of.
void checkBox(const QLineEdit *e, QStringList *faults)
{
    if (!e->isReadOnly() || e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
        return;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    opt.midLineWidth = 0;
    QRect room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    room = room.marginsRemoved(m);
    room.adjust(2, 1, -2, -1); // the box's own horizontal and vertical margins
    const int need = QFontMetrics(e->font()).horizontalAdvance(e->text());
    if (need > room.width())
        faults->append(describe(e, e->text(), QSize(need, 0), room.size()));
}

// The main window's own controls are its; the windows inside it have rows of their own.
bool insideAnotherWindow(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (qobject_cast<const platform::Form *>(p))
            return true;
    return false;
}

QStringList textsThatDoNotFit(QWidget *window)
{
    QStringList faults;
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    for (QWidget *w : all) {
        if ((!w->isVisibleTo(window) && w != window) || insideAnotherWindow(w, window))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            checkLabel(l, &faults);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            checkButton(b, &faults);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            checkFrame(g, &faults);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            checkBox(e, &faults);
    }
    return faults;
}
// A window opens inside the desktop: a child inside the main window's MDI area, any other window
// inside the screen's available area. A form larger than its room starts at the room's top left
// and the area scrolls to the rest.
QString outsideTheDesktop(QWidget *window)
{
    auto *form = qobject_cast<platform::Form *>(window);
    QWidget *frame = form ? form->frame() : window;
    const QRect room = form ? form->room() : window->screen()->availableGeometry();
    const QRect g = frame->frameGeometry();
    if (room.isEmpty())
        return QStringLiteral("no room");
    const auto axisInside = [](int start, int length, int roomStart, int roomLength) {
        return length <= roomLength ? start >= roomStart && start + length <= roomStart + roomLength
                                    : start == roomStart;
    };
    if (axisInside(g.x(), g.width(), room.x(), room.width()) &&
        axisInside(g.y(), g.height(), room.y(), room.height()))
        return QString();
    return QStringLiteral("%1,%2 %3x%4 outside %5,%6 %7x%8")
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(room.x())
        .arg(room.y())
        .arg(room.width())
        .arg(room.height());
}

// The logical dpi the run's screen is set up with (ctest runs this test at 96 and at 120 dpi).
int expectedDpi()
{
    const int dpi = qEnvironmentVariableIntValue("ZEVRA_TEST_DPI");
    return dpi > 0 ? dpi : 96;
}
} // namespace

// Every window, at the screen's dpi and scale: every text fits its control (labels, word wrap
// counted; buttons, check and option boxes, frame captions and read-only boxes), and the window
// opens inside the desktop.
class tst_textfits : public QObject
{
    Q_OBJECT
private slots:
    void twipsFollowTheScreen();
    void everyWindow_data();
    void everyWindow();
};

// A pixel is 1440 / dpi twips: a form and its controls grow with the desktop's text.
void tst_textfits::twipsFollowTheScreen()
{
    const int dpi = expectedDpi();
    QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX()), dpi);
    const auto pixels = [dpi](int twips) { return qRound(twips * dpi / 1440.0); };
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    main->menuItem(QStringLiteral("mnudiseasesandconditions"))->trigger();
    auto *editor = platform::Forms::loaded<frmdiseaseandcondition>();
    QVERIFY(editor);
    // Client area 5085 x 7440; the list at 120, 2160; 4815 x 4740.
    QCOMPARE(editor->size(), QSize(pixels(5085), pixels(7440)));
    QCOMPARE(editor->lstkeywordlist->geometry(),
             QRect(pixels(120), pixels(2160), pixels(4815), pixels(4740)));
    const QSize frame = editor->frame()->size();
    QCOMPARE(editor->geometryTwips().size(),
             QSize(qRound(frame.width() * 1440.0 / dpi), qRound(frame.height() * 1440.0 / dpi)));
}

void tst_textfits::everyWindow_data()
{
    QTest::addColumn<WindowOpener>("open");
    for (const WindowFactory &f : windowFactories())
        QTest::newRow(f.name) << f.open;
}

void tst_textfits::everyWindow()
{
    QFETCH(WindowOpener, open);
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(main);
    QWidget *window = open(main);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QStringList faults = textsThatDoNotFit(window);
    QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    const QString outside = outsideTheDesktop(window);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
}

int main(int argc, char *argv[])
{
    // The web viewer is among the windows; its engine runs without sandbox or GPU here.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_textfits t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_textfits.moc"

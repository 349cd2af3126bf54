#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "reference/frmicd10.h"
#include "reference/frmicd9cm.h"
#include "reference/icdbook.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace platform;

namespace {
// A small book: "J101" three times (one inside a word, one in lower case), an accented line,
// CR LF line ends.
const char *const FixtureLines[] = {
    "A000    Cholera due to Vibrio cholerae 01, biovar cholerae",
    "H8101   M\xC3\xA9ni\xC3\xA8re's disease, right ear",
    "J101    Influenza due to other identified influenza virus",
    "J1100   Influenza, subtypeJ101x unidentified",
    "Z8616   Personal history of j101 infection",
    "Z9989   Dependence on other enabling machines",
};

QString fixtureText()
{
    QStringList lines;
    for (const char *l : FixtureLines)
        lines << QString::fromUtf8(l);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void writeFixture(const TestEnv &env, const QString &name)
{
    // The shipped book may be a link to the original: never write through it.
    QFile::remove(env.path(name));
    QFile f(env.path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(fixtureText().toUtf8().replace("\n", "\r\n"));
}

frmicdviewer *openViewer(int which)
{
    if (which == 9)
        return Forms::show<frmicd9cm>();
    return Forms::show<frmicd10>();
}

bool marked(QPlainTextEdit *box, int from, int to)
{
    for (int p = from; p < to; ++p) {
        QTextCursor c(box->document());
        c.setPosition(p + 1);
        if (c.charFormat().fontWeight() != QFont::Bold || !c.charFormat().fontUnderline())
            return false;
    }
    return true;
}

// Puts the text in the search box (accented letters, which the test keyboard cannot type) and
// clicks Search.
void search(frmicdviewer *f, const QString &text)
{
    f->txtsearch->setText(text);
    f->cmdsearch->click();
}

// The line the selection starts in.
QString selectedLine(frmicdviewer *f)
{
    return f->rtbbook->document()->findBlock(f->rtbbook->textCursor().selectionStart()).text();
}
} // namespace

class tst_icdviewers : public QObject
{
    Q_OBJECT
    static void viewers();
private slots:
    void decode_data();
    void decode();
    void window_data() { viewers(); }
    void window();
    void searching_data() { viewers(); }
    void searching();
    void copying_data() { viewers(); }
    void copying();
    void reopenDropsMarks_data() { viewers(); }
    void reopenDropsMarks();
    void missingBook_data() { viewers(); }
    void missingBook();
    void shippedIcd10();
    void shippedIcd9cm();
};

void tst_icdviewers::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8, CR LF") << QByteArray("M\xC3\xA9ni\xC3\xA8re\r\nA\r\n")
                                  << QString::fromUtf8("M\xC3\xA9ni\xC3\xA8re\nA\n");
    QTest::newRow("Latin-1 as published")
        << QByteArray("Friedl\xE4nder\r\n") << QString::fromUtf8("Friedl\xC3\xA4nder\n");
    QTest::newRow("UTF-8 mark skipped")
        << QByteArray("\xEF\xBB\xBFZ99\n") << QStringLiteral("Z99\n");
}

void tst_icdviewers::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(icdbook::decode(bytes), text);
    // Folding keeps every offset.
    QCOMPARE(icdbook::fold(text).size(), text.size());
}

// Both viewers: which (9 or 10), the file, the caption and the control names.
void tst_icdviewers::viewers()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("ICD-9-CM") << 9 << "icd-9cm.txt"
                              << "ICD-9CM"
                              << QStringList{"frmicd9cm",     "rtbicd9cm",  "txtsearch1",
                                             "cmdsearch1",    "cmdicdcopy", "cmdicdclose",
                                             "cmdabouticd9cm"};
    QTest::newRow("ICD-10") << 10 << "icd-10.txt"
                            << "ICD 10"
                            << QStringList{"frmicd10",       "rtbicd10",     "txtsearch2",
                                           "cmdsearch2",     "cmdicd10copy", "cmdicd10close",
                                           "cmdabouticd10cm"};
}

void tst_icdviewers::window()
{
    QFETCH(int, which);
    QFETCH(QString, file);
    QFETCH(QString, caption);
    QFETCH(QStringList, names);
    TestEnv env;
    env.login();
    writeFixture(env, file);
    frmicdviewer *f = openViewer(which);
    QCOMPARE(f->windowTitle(), caption);
    const QList<QWidget *> controls = {f,          f->rtbbook,  f->txtsearch, f->cmdsearch,
                                       f->cmdcopy, f->cmdclose, f->cmdhelp};
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(controls[i]->objectName(), names[i]);
    QCOMPARE(f->cmdsearch->text(), QStringLiteral("Search"));
    QCOMPARE(f->cmdcopy->text(), QStringLiteral("Copy"));
    QCOMPARE(f->cmdclose->text(), QStringLiteral("Close"));
    QCOMPARE(f->cmdhelp->text(), QStringLiteral("Help"));
    QVERIFY(f->cmdsearch->isDefault());
    const QRect m = Form::mainTwips();
    QCOMPARE(f->geometryTwips().topLeft(), QPoint(tw(px(m.left() + 3060)), tw(px(m.top()))));

    // Shown first, the book read from the event loop.
    QVERIFY(f->isVisible());
    QTRY_VERIFY(f->bookLoaded());
    QCOMPARE(f->rtbbook->toPlainText(), fixtureText());
    QVERIFY(f->rtbbook->isReadOnly());
    // A whole usual code line fits beside the scroll bar.
    QVERIFY(f->rtbbook->viewport()->width() >=
            f->rtbbook->fontMetrics().horizontalAdvance(QString(128, QLatin1Char('0'))));

    // Search is enabled exactly while the box holds text.
    QVERIFY(!f->cmdsearch->isEnabled());
    QTest::keyClicks(f->txtsearch, QStringLiteral("a"));
    QVERIFY(f->cmdsearch->isEnabled());
    QTest::keyClick(f->txtsearch, Qt::Key_Backspace);
    QVERIFY(!f->cmdsearch->isEnabled());
    QTest::keyClicks(f->txtsearch, QStringLiteral(" "));
    QVERIFY(f->cmdsearch->isEnabled());

    // Help does nothing; Close unloads.
    f->cmdhelp->click();
    QVERIFY(msgboxscript::shown().isEmpty());
    QPointer<frmicdviewer> guard(f);
    f->cmdclose->click();
    QVERIFY(!Forms::loaded<frmicd9cm>() && !Forms::loaded<frmicd10>());
    QTRY_VERIFY(!guard);
}

void tst_icdviewers::searching()
{
    QFETCH(int, which);
    QFETCH(QString, file);
    TestEnv env;
    env.login();
    writeFixture(env, file);
    frmicdviewer *f = openViewer(which);
    QTRY_VERIFY(f->bookLoaded());
    const QString text = fixtureText();
    const QString folded = text.toLower();

    // Without regard to case and inside words, accents folded alike.
    search(f, QStringLiteral("M\u00C9NI\u00C8RE"));
    const int menieres = int(text.indexOf(QString::fromUtf8("M\xC3\xA9ni\xC3\xA8re")));
    QCOMPARE(f->rtbbook->textCursor().selectionStart(), menieres);
    QCOMPARE(f->rtbbook->textCursor().selectedText(), QString::fromUtf8("M\xC3\xA9ni\xC3\xA8re"));
    QTRY_VERIFY(f->rtbbook->hasFocus());
    QVERIFY(marked(f->rtbbook, menieres, menieres + 7));

    // Repeated Search steps through the three occurrences, then starts again at the top.
    QList<int> hits;
    for (qsizetype at = folded.indexOf(QLatin1String("j101")); at >= 0;
         at = folded.indexOf(QLatin1String("j101"), at + 1))
        hits << int(at);
    QCOMPARE(hits.size(), 3);
    search(f, QStringLiteral("J101"));
    for (int step : {0, 1, 2, 0}) {
        if (step != 0 || f->rtbbook->textCursor().selectionStart() != hits[0])
            f->cmdsearch->click();
        QCOMPARE(f->rtbbook->textCursor().selectionStart(), hits[step]);
        QCOMPARE(f->rtbbook->textCursor().selectionEnd(), hits[step] + 4);
    }
    QCOMPARE(msgboxscript::shown().size(), 0);
    // Every hit keeps its marks, and nothing else is marked.
    for (int at : hits)
        QVERIFY(marked(f->rtbbook, at, at + 4));
    QVERIFY(marked(f->rtbbook, menieres, menieres + 7));
    QVERIFY(!marked(f->rtbbook, 0, 4));

    // A click elsewhere moves the start: the next hit after the insertion point.
    QTextCursor here(f->rtbbook->document());
    here.setPosition(hits[1] + 6);
    f->rtbbook->setTextCursor(here);
    f->cmdsearch->click();
    QCOMPARE(f->rtbbook->textCursor().selectionStart(), hits[2]);
    QCOMPARE(selectedLine(f), QString::fromUtf8(FixtureLines[4]));

    // A text that is nowhere: the beep and the message, the selection as it was, focus back.
    const int beeps = beepCount();
    search(f, QStringLiteral("J102"));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{QStringLiteral("Text Not Found")});
    QCOMPARE(msgboxscript::shown().first().icon, Icon::Warning);
    QCOMPARE(beepCount(), beeps + 1);
    QCOMPARE(f->rtbbook->textCursor().selectionStart(), hits[2]);
    QCOMPARE(f->rtbbook->textCursor().selectionEnd(), hits[2] + 4);
    QTRY_VERIFY(f->txtsearch->hasFocus());
    QVERIFY(f->rtbbook->toPlainText() == text);

    // A text that is only before the selection wraps to it instead of "Text Not Found".
    msgboxscript::clear();
    search(f, QStringLiteral("cholera"));
    QCOMPARE(f->rtbbook->textCursor().selectionStart(),
             int(folded.indexOf(QLatin1String("cholera"))));
    QVERIFY(msgboxscript::shown().isEmpty());
    QCOMPARE(beepCount(), beeps + 1);
}

void tst_icdviewers::copying()
{
    QFETCH(int, which);
    QFETCH(QString, file);
    TestEnv env;
    env.login();
    writeFixture(env, file);
    frmicdviewer *f = openViewer(which);
    QTRY_VERIFY(f->bookLoaded());

    // Two lines chosen with the keyboard: line feeds on the clipboard.
    QTextCursor c(f->rtbbook->document());
    c.setPosition(f->rtbbook->document()->findBlockByNumber(1).position());
    f->rtbbook->setTextCursor(c);
    f->rtbbook->setFocus();
    QTest::keyClick(f->rtbbook, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(f->rtbbook, Qt::Key_End, Qt::ShiftModifier);
    f->cmdcopy->click();
    QCOMPARE(QApplication::clipboard()->text(),
             QString::fromUtf8(FixtureLines[1]) + "\n" + QString::fromUtf8(FixtureLines[2]));

    // Nothing selected: the empty text replaces what was there.
    c.clearSelection();
    f->rtbbook->setTextCursor(c);
    f->cmdcopy->click();
    QCOMPARE(QApplication::clipboard()->text(), QString());
    QVERIFY(msgboxscript::shown().isEmpty());
}

void tst_icdviewers::reopenDropsMarks()
{
    QFETCH(int, which);
    QFETCH(QString, file);
    TestEnv env;
    env.login();
    writeFixture(env, file);
    const QByteArray before = [&] {
        QFile in(env.path(file));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    frmicdviewer *f = openViewer(which);
    QTRY_VERIFY(f->bookLoaded());
    search(f, QStringLiteral("influenza"));
    QVERIFY(marked(f->rtbbook, f->rtbbook->textCursor().selectionStart(),
                   f->rtbbook->textCursor().selectionEnd()));
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    f = openViewer(which);
    QTRY_VERIFY(f->bookLoaded());
    QVERIFY(!f->rtbbook->textCursor().hasSelection());
    QVERIFY(!marked(f->rtbbook, 0, f->rtbbook->document()->characterCount() - 1) &&
            !marked(f->rtbbook, int(fixtureText().indexOf(QLatin1String("Influenza"))),
                    int(fixtureText().indexOf(QLatin1String("Influenza"))) + 9));
    // The file itself never changes.
    QFile after(env.path(file));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void tst_icdviewers::missingBook()
{
    QFETCH(int, which);
    QFETCH(QString, file);
    TestEnv env;
    env.login();
    QFile::remove(env.path(file));
    frmicdviewer *f = openViewer(which);
    QTRY_VERIFY(f->bookLoaded());
    // A file of the program is missing: the reporter's general message, never the picture one.
    QCOMPARE(msgboxscript::shownTexts(),
             QStringList{QStringLiteral("Please contact to Software Vendor")});
    QVERIFY(!programEnded());
    QVERIFY(f->isVisible());
    QVERIFY(f->rtbbook->toPlainText().isEmpty());
    // Still usable: a search finds nothing.
    msgboxscript::clear();
    search(f, QStringLiteral("A00"));
    QCOMPARE(msgboxscript::shownTexts(), QStringList{QStringLiteral("Text Not Found")});
}

void tst_icdviewers::shippedIcd10()
{
    TestEnv env;
    env.login();
    auto *f = Forms::show<frmicd10>();
    QTRY_VERIFY(f->bookLoaded());
    QCOMPARE(f->rtbicd10->document()->blockCount(), 74044 + 1);
    QTest::keyClicks(f->txtsearch2, QStringLiteral("covid"));
    f->cmdsearch2->click();
    QVERIFY(selectedLine(f).startsWith(QLatin1String("Z1152 ")));
    f->cmdsearch2->click();
    QVERIFY(selectedLine(f).startsWith(QLatin1String("Z20822 ")));
    // On through the last lines of the book, then from the top again.
    QStringList codes;
    for (int i = 0; i < 6; ++i) {
        f->cmdsearch2->click();
        codes << selectedLine(f).section(QLatin1Char(' '), 0, 0);
    }
    QCOMPARE(codes, (QStringList{"Z28310", "Z28311", "Z8616", "U071", "U099", "Z1152"}));
    QVERIFY(msgboxscript::shown().isEmpty());
}

void tst_icdviewers::shippedIcd9cm()
{
    TestEnv env;
    env.login();
    auto *f = Forms::show<frmicd9cm>();
    QTRY_VERIFY(f->bookLoaded());
    QCOMPARE(f->rtbicd9cm->document()->blockCount(), 14567 + 1);
    f->txtsearch1->setText(QString::fromUtf8("m\xC3\xA9ni\xC3\xA8re"));
    f->txtsearch1->setFocus();
    QTest::keyClick(f->txtsearch1, Qt::Key_Return);
    QVERIFY(selectedLine(f).startsWith(QLatin1String("38600 ")));
    QVERIFY(msgboxscript::shown().isEmpty());
}

QTEST_MAIN(tst_icdviewers)
#include "tst_icdviewers.moc"

#include "reference/frmicdviewer.h"

#include "platform/program.h"
#include "platform/twips.h"
#include "reference/icdbook.h"
#include "services/mainmodule.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

using platform::place;
using platform::tw;

namespace icdviewers {
const IcdViewerSettings Icd9cm = {"frmicd9cm",      "ICD-9CM",       "icd-9cm.txt", "rtbicd9cm",
                                  "txtsearch1",     "cmdsearch1",    "cmdicdcopy",  "cmdicdclose",
                                  "cmdabouticd9cm", "ICD-9-CM codes"};
const IcdViewerSettings Icd10 = {"frmicd10",        "ICD 10",      "icd-10.txt",   "rtbicd10",
                                 "txtsearch2",      "cmdsearch2",  "cmdicd10copy", "cmdicd10close",
                                 "cmdabouticd10cm", "ICD-10 codes"};
} // namespace icdviewers

namespace {
// Columns the box shows without wrapping: nine lines in ten of either book.
constexpr int BoxColumns = 132;
constexpr int ClientHeight = 8520;
constexpr int Margin = 120;
constexpr int RowTop = 120;
constexpr int RowHeight = 375;
constexpr int ButtonWidth = 1095;
constexpr int BoxTop = RowTop + RowHeight + 120;

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmicdviewer::frmicdviewer(const IcdViewerSettings &settings, QWidget *parent)
    : Form(parent), m_settings(settings)
{
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setObjectName(QString::fromLatin1(settings.formName));
    setWindowTitle(QString::fromLatin1(settings.caption));

    txtsearch = new QLineEdit(this);
    txtsearch->setObjectName(QString::fromLatin1(settings.searchBox));
    txtsearch->setAccessibleName(QStringLiteral("Search for"));
    cmdsearch = button(this, settings.searchButton, "Search");
    cmdsearch->setDefault(true);
    cmdsearch->setEnabled(false);
    cmdcopy = button(this, settings.copyButton, "Copy");
    cmdhelp = button(this, settings.helpButton, "Help");
    cmdclose = button(this, settings.closeButton, "Close");

    rtbbook = new QPlainTextEdit(this);
    rtbbook->setObjectName(QString::fromLatin1(settings.textBox));
    rtbbook->setAccessibleName(QString::fromLatin1(settings.bookName));
    // Read-only yet selectable, so the shown text never drifts from the copy searched.
    rtbbook->setReadOnly(true);
    rtbbook->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rtbbook->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rtbbook->setUndoRedoEnabled(false);
    // Fixed pitch so the codes line up in their field.
    QFont mono(QStringLiteral("Liberation Mono"), 9);
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    rtbbook->setFont(mono);

    // The box is as wide as a code line of the usual length.
    const QFontMetrics fm(mono);
    const int boxWidth = fm.horizontalAdvance(QString(BoxColumns, QLatin1Char('0'))) +
                         2 * rtbbook->frameWidth() +
                         2 * int(rtbbook->document()->documentMargin()) +
                         rtbbook->verticalScrollBar()->sizeHint().width();
    const int clientWidth = tw(boxWidth) + 2 * Margin;
    setClientSizeTwips(clientWidth, ClientHeight);
    place(rtbbook, Margin, BoxTop, clientWidth - 2 * Margin, ClientHeight - BoxTop - Margin);
    // px() rounds; the box keeps its measured width.
    rtbbook->resize(boxWidth, rtbbook->height());

    place(txtsearch, Margin, RowTop, 4500, RowHeight);
    place(cmdsearch, Margin + 4500 + 120, RowTop, ButtonWidth, RowHeight);
    int left = clientWidth - Margin - ButtonWidth;
    for (QPushButton *b : {cmdclose, cmdhelp, cmdcopy}) {
        place(b, left, RowTop, ButtonWidth, RowHeight);
        left -= ButtonWidth + 120;
    }

    setTabOrder(txtsearch, cmdsearch);
    setTabOrder(cmdsearch, rtbbook);
    setTabOrder(rtbbook, cmdcopy);
    setTabOrder(cmdcopy, cmdhelp);
    setTabOrder(cmdhelp, cmdclose);

    connect(txtsearch, &QLineEdit::textChanged, this, &frmicdviewer::txtsearch_Change);
    connect(cmdsearch, &QPushButton::clicked, this, &frmicdviewer::cmdsearch_Click);
    connect(cmdcopy, &QPushButton::clicked, this, &frmicdviewer::cmdcopy_Click);
    connect(cmdclose, &QPushButton::clicked, this, &frmicdviewer::cmdclose_Click);
    // Help has no action.
}

void frmicdviewer::Form_Load()
{
    setFixedFrame();
    placeFromMain(3060, 0);
    // The window is drawn first; the book follows from the event loop, without a nested one.
    QTimer::singleShot(0, this, &frmicdviewer::LoadBook);
}

void frmicdviewer::LoadBook()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString text;
    try {
        text = icdbook::read(platform::programPath(QString::fromLatin1(m_settings.file)));
    } catch (const RuntimeError &e) {
        QApplication::restoreOverrideCursor();
        // The book ships with the program: its absence is a fault of the installation, not a
        // missing picture.
        mainmodule::ReportError(e);
        return;
    }
    rtbbook->setPlainText(text);
    // The box has its own copy: the read text becomes the search copy.
    m_folded = icdbook::fold(std::move(text));
    // A lone CR before CR LF would join two lines in the box and shift every offset after it;
    // then the box's own text is the one searched.
    if (rtbbook->document()->characterCount() != m_folded.size() + 1)
        m_folded = icdbook::fold(rtbbook->document()->toPlainText());
    QApplication::restoreOverrideCursor();
}

void frmicdviewer::txtsearch_Change()
{
    cmdsearch->setEnabled(!txtsearch->text().isEmpty());
}

void frmicdviewer::cmdsearch_Click()
{
    const QString needle = icdbook::fold(txtsearch->text());
    if (needle.isEmpty())
        return;
    // From the end of the last hit (or wherever the user put the insertion point) onwards,
    // then from the top, so that Search steps through every occurrence.
    const qsizetype at = icdbook::findNext(m_folded, needle, rtbbook->textCursor().selectionEnd());
    if (at < 0) {
        // The searched text stays out of the log.
        mainmodule::ReportError(RuntimeError(err::TextNotFound, QStringLiteral("text not found")),
                                txtsearch);
        return;
    }
    QTextCursor hit(rtbbook->document());
    hit.setPosition(int(at));
    hit.setPosition(int(at + needle.size()), QTextCursor::KeepAnchor);
    QTextCharFormat mark;
    mark.setFontWeight(QFont::Bold);
    mark.setFontUnderline(true);
    hit.mergeCharFormat(mark);
    rtbbook->setTextCursor(hit);
    rtbbook->ensureCursorVisible();
    rtbbook->setFocus();
}

void frmicdviewer::cmdcopy_Click()
{
    // The cursor gives paragraph separators; the patient windows' Paste expects line feeds.
    QString text = rtbbook->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

void frmicdviewer::cmdclose_Click()
{
    unloadForm();
}

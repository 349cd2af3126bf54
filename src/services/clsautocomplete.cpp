/*
 * Gives one text box at a time inline completion from a word index. The object filters the box's
 * key and focus events and completes each typed character to the first matching entry in list
 * order, with the added part selected. On leaving it writes back the pending match, or refuses
 * text not in the list. Any edit it did not make clears the pending match. An optional drop-down
 * list in the box's window shows the candidates, and a three-second single-shot timer hides it
 * when focus is not in it.
 */
#include "services/clsautocomplete.h"

#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/program.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace {
constexpr int W = clsAutoComplete::SlotWidth;
} // namespace

clsAutoComplete::clsAutoComplete(QObject *parent) : QObject(parent)
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(3000);
    // SizeDropDown restarts this timer each time it sizes the list, so the list stays up for 3000
    // ms after its last change and then hides unless the user has moved into it.
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_dropDown && QApplication::focusWidget() != m_dropDown)
            HideDropDown();
    });
}

clsAutoComplete::~clsAutoComplete()
{
    m_watch.stop();
    detach();
    RemoveDropDown();
}

void clsAutoComplete::detach()
{
    // m_box is a guarded pointer: once the box is destroyed it reads null and these steps are
    // skipped.
    if (m_box)
        m_box->removeEventFilter(this);
    if (auto *le = qobject_cast<QLineEdit *>(m_box.data()))
        disconnect(le, nullptr, this, nullptr);
    if (auto *pe = qobject_cast<QPlainTextEdit *>(m_box.data()))
        disconnect(pe, nullptr, this, nullptr);
    if (auto *te = qobject_cast<QTextEdit *>(m_box.data()))
        disconnect(te, nullptr, this, nullptr);
    m_box = nullptr;
}

void clsAutoComplete::setUseDropDownList(bool on)
{
    m_useDropDown = on;
    if (on)
        CreateDropDown();
    else if (m_dropDown)
        RemoveDropDown();
}

void clsAutoComplete::setAutoCompleteTextbox(QWidget *box)
{
    // The drop-down is a child of the old box's window; a box in another window needs its own
    // list, which CreateDropDown below makes.
    if (m_dropDown && m_box && box && m_box->window() != box->window())
        RemoveDropDown();
    detach();
    m_box = box;
    m_currentMatch.clear();
    if (!box)
        return;
    box->installEventFilter(this);
    // Any edit the completion did not make itself drops the pending match, so leaving the box
    // never writes back a word the user removed.
    auto edited = [this] {
        if (!m_selfEdit)
            m_currentMatch.clear();
    };
    if (auto *le = qobject_cast<QLineEdit *>(box))
        connect(le, &QLineEdit::textChanged, this, edited);
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
        connect(pe, &QPlainTextEdit::textChanged, this, edited);
    else if (auto *te = qobject_cast<QTextEdit *>(box))
        connect(te, &QTextEdit::textChanged, this, edited);
    // The new box starts with all its text selected, as it does on focus.
    TB_GotFocus();
    if (m_useDropDown)
        CreateDropDown();
}

void clsAutoComplete::AddItem(const QString &sInput)
{
    m_index.add(sInput);
}

void clsAutoComplete::AddItems(const QStringList &items)
{
    Batch batch;
    for (const QString &s : items)
        batch.add(s);
    AddBatch(std::move(batch));
}

void clsAutoComplete::AddBatch(Batch batch)
{
    m_index.add(std::move(batch));
}

QStringList clsAutoComplete::GetList() const
{
    return m_index.list();
}

void clsAutoComplete::ShowList(const QString &additionalMessage)
{
    QString text = additionalMessage + QLatin1Char('\n');
    for (const QString &entry : m_index.list())
        text += QLatin1Char('\n') + entry.leftJustified(W, QLatin1Char(' '));
    platform::msgBox(text, QMessageBox::Ok, platform::Icon::Information);
}

// ---- the attached box ----

QString clsAutoComplete::boxText() const
{
    return platform::boxText(m_box.data());
}

int clsAutoComplete::boxCaret() const
{
    if (auto *le = qobject_cast<QLineEdit *>(m_box.data()))
        return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    if (auto *pe = qobject_cast<QPlainTextEdit *>(m_box.data()))
        return pe->textCursor().selectionStart();
    if (auto *te = qobject_cast<QTextEdit *>(m_box.data()))
        return te->textCursor().selectionStart();
    return 0;
}

void clsAutoComplete::setBoxText(const QString &text)
{
    // textChanged fires inside setText, so m_selfEdit must be set around it; otherwise the edited
    // handler would clear the match being written.
    m_selfEdit = true;
    if (auto *le = qobject_cast<QLineEdit *>(m_box.data()))
        le->setText(text);
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(m_box.data()))
        pe->setPlainText(text);
    else if (auto *te = qobject_cast<QTextEdit *>(m_box.data()))
        te->setPlainText(text);
    m_selfEdit = false;
}

void clsAutoComplete::selectBox(int start, int end)
{
    // The caret stays at the start, the selection runs to the end: the next key reads the start.
    if (auto *le = qobject_cast<QLineEdit *>(m_box.data())) {
        // A negative length selects backwards from end and leaves the cursor at start: start 3 and
        // end 7 give setSelection(7, -4), characters 3 to 6 selected and the caret at 3.
        le->setSelection(end, start - end);
        return;
    }
    auto select = [&](QTextCursor c) {
        c.setPosition(end);
        c.setPosition(start, QTextCursor::KeepAnchor);
        return c;
    };
    if (auto *pe = qobject_cast<QPlainTextEdit *>(m_box.data()))
        pe->setTextCursor(select(pe->textCursor()));
    else if (auto *te = qobject_cast<QTextEdit *>(m_box.data()))
        te->setTextCursor(select(te->textCursor()));
}

bool clsAutoComplete::CompleteFromList(const QString &sFind)
{
    int from = 0, to = 0;
    // keyRange gives the half-open span [from, to) of index entries that start with sFind; none
    // means no completion.
    if (!m_index.keyRange(sFind, &from, &to))
        return false;
    const int first = m_index.firstInList(from, to);
    const QString match = m_index.entry(first);
    m_currentMatch = match;
    // The typed prefix keeps the user's case and only the rest comes from the entry: "ab" against
    // "Abdomen" shows "abdomen" with 2 to 6 selected, while m_currentMatch keeps "Abdomen" for
    // TB_Validate.
    const QString text = sFind + match.mid(sFind.size());
    setBoxText(text);
    selectBox(int(sFind.size()), int(text.size()));
    if (m_useDropDown && m_dropDown) {
        // The candidates run from the first to the last match in list order.
        int last = 0;
        for (int i = from; i < to; ++i)
            last = std::max(last, m_index.listRank(i));
        fillDropDown(m_index.listRank(first), last);
    }
    return true;
}

bool clsAutoComplete::TB_KeyPress(QChar c)
{
    // Control characters such as Backspace (8) or Enter (13) end the completion and reach the box
    // unchanged.
    if (c.unicode() < 32) {
        m_currentMatch.clear();
        HideDropDown();
        return false;
    }
    const int s = boxCaret();
    // Typing the next character of the match only moves the selection on. With "abdomen" selected
    // from 2, a "D" folds equal to match[2], so selectBox(3, 7) runs and the key is swallowed. The
    // size test keeps s inside the match.
    if (!m_currentMatch.isEmpty() && s < m_currentMatch.size() &&
        c.toCaseFolded() == m_currentMatch[s].toCaseFolded()) {
        const QString text = boxText();
        selectBox(s + 1, int(text.size()));
        if (IsDropDownVisible())
            narrowDropDown(text.left(s + 1));
        return true;
    }
    // The selected completion after the caret is dropped; the search uses only what was typed plus
    // c.
    const QString sFind = boxText().left(s) + c;
    if (CompleteFromList(sFind))
        return true;
    // In list-only mode a character that leads to no entry is refused with a beep and never
    // reaches the box.
    if (OnlyAllowList) {
        platform::beep();
        return true;
    }
    m_currentMatch.clear();
    return false;
}

bool clsAutoComplete::TB_Validate()
{
    bool cancel = false;
    if (!m_currentMatch.isEmpty()) {
        // The whole entry is written back in the list's case.
        setBoxText(m_currentMatch);
    } else if (!boxText().isEmpty() && OnlyAllowList) {
        // Text that completes is accepted, now with the completion in the box; anything else
        // cancels the leave and is reported.
        cancel = !CompleteFromList(boxText());
        if (cancel)
            platform::msgBox(QStringLiteral("Item not in list!"), QMessageBox::Ok,
                             platform::Icon::Warning);
    }
    if (IsDropDownVisible())
        m_dropDown->clear();
    return cancel;
}

void clsAutoComplete::TB_GotFocus()
{
    const int n = int(boxText().size());
    selectBox(0, n);
}

bool clsAutoComplete::eventFilter(QObject *watched, QEvent *e)
{
    // The type first: a list being destroyed still has events, and is no list any more.
    if (e->type() == QEvent::KeyPress && m_dropDown && watched == m_dropDown) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AcceptDropDownSelection();
            return true;
        }
    }
    if (watched != m_box)
        return QObject::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Down with the list showing moves focus into it at the first row; the FocusOut that
        // follows sees the list focused and keeps it shown.
        if (ke->key() == Qt::Key_Down && IsDropDownVisible()) {
            m_dropDown->setFocus();
            m_dropDown->setCurrentRow(0);
            return true;
        }
        // Delete, the arrows, Home and End never reach key press.
        switch (ke->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
        }
        const QString t = ke->text();
        // Keys with no text or several characters, such as a bare modifier, pass through
        // untouched.
        if (t.size() != 1)
            return false;
        // true swallows the key, as for a completion already shown or a refused character; false
        // lets the box insert it.
        return TB_KeyPress(t[0]);
    }
    case QEvent::FocusIn:
        TB_GotFocus();
        break;
    case QEvent::FocusOut: {
        auto *fe = static_cast<QFocusEvent *>(e);
        // Focus lost to a popup or to another window being activated is not a leave, so no
        // validation runs.
        if (fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason)
            break;
        // A cancelled leave puts focus back once the focus change under way has finished; the
        // guarded copy skips a box destroyed meanwhile.
        if (TB_Validate()) {
            QPointer<QWidget> box = m_box;
            QTimer::singleShot(0, this, [box] {
                if (box)
                    box->setFocus();
            });
        }
        if (!m_dropDown || QApplication::focusWidget() != m_dropDown)
            HideDropDown();
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

// ---- the drop-down list (nothing in the program switches it on) ----

void clsAutoComplete::CreateDropDown()
{
    if (!m_useDropDown)
        return;
    if (!m_dropDown && m_box) {
        // The list is a child of the box's window, not the box, so it can hang below the box's
        // edge; click focus keeps Tab from landing in it.
        m_dropDown = new QListWidget(m_box->window());
        m_dropDown->setObjectName(QStringLiteral("lstDropDownAutoC1"));
        m_dropDown->setFocusPolicy(Qt::ClickFocus); // out of the tab order
        m_dropDown->hide();
        connect(m_dropDown, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            if (item)
                setBoxText(item->text());
        });
        connect(m_dropDown, &QListWidget::itemDoubleClicked, this,
                [this] { AcceptDropDownSelection(); });
        m_dropDown->installEventFilter(this);
    }
    if (m_dropDown && m_box) {
        // The box's bottom-left corner in window coordinates; SizeDropDown replaces this first
        // height once the list is filled.
        const QPoint below = m_box->mapTo(m_box->window(), QPoint(0, m_box->height()));
        m_dropDown->setGeometry(below.x(), below.y(), m_box->width(), 1000 / 15);
        m_dropDown->raise();
        m_dropDown->setFont(m_box->font());
        // One row is the font's line height plus two pixels, the unit SizeDropDown counts in.
        m_rowHeight = QFontMetrics(m_box->font()).height() + 2;
    }
}

void clsAutoComplete::RemoveDropDown()
{
    if (!m_dropDown)
        return;
    m_watch.stop();
    // The list is filtered by this object: the filter goes first, so that neither its last
    // events nor those of a list outliving this object reach a filter gone or going.
    QListWidget *list = std::exchange(m_dropDown, nullptr);
    list->removeEventFilter(this);
    disconnect(list, nullptr, this, nullptr);
    list->clear();
    list->deleteLater();
}

void clsAutoComplete::HideDropDown()
{
    if (m_dropDown)
        m_dropDown->hide();
}

bool clsAutoComplete::IsDropDownVisible() const
{
    return m_dropDown && m_dropDown->isVisible();
}

void clsAutoComplete::fillDropDown(int first, int last)
{
    m_dropDown->clear();
    // A single candidate is already shown in the box, so the list appears only for two or more:
    // first 4 and last 4 give 1, and the list hides.
    if (last - first + 1 < 2) {
        HideDropDown();
        return;
    }
    const std::vector<quint32> &order = m_index.listOrder();
    for (int i = first; i <= last; ++i)
        m_dropDown->addItem(m_index.entry(int(order[size_t(i)])));
    m_dropDown->show();
    SizeDropDown();
}

void clsAutoComplete::narrowDropDown(const QString &prefix)
{
    // Walks backwards so that taking a row does not shift rows still to be checked; row 0 is
    // always kept.
    for (int row = m_dropDown->count() - 1; row >= 1; --row)
        if (!m_dropDown->item(row)->text().startsWith(prefix, Qt::CaseInsensitive))
            delete m_dropDown->takeItem(row);
    if (m_dropDown->count() > 1)
        SizeDropDown();
    else
        HideDropDown();
}

void clsAutoComplete::SizeDropDown()
{
    // At most ten rows plus the frame. Rows of 18 px, 12 items and a 1 px frame give 182; a list
    // at y 300 in a window 400 high has an excess of -82 and is cut to 100.
    int h = std::min(m_dropDown->count(), 10) * m_rowHeight + 2 * m_dropDown->frameWidth();
    const int inner = m_dropDown->parentWidget()->height();
    const int excess = inner - m_dropDown->y() - h;
    if (excess < 0)
        h += excess;
    m_dropDown->resize(m_dropDown->width(), std::max(h, 0));
    m_watch.start();
}

void clsAutoComplete::AcceptDropDownSelection()
{
    if (!m_box)
        return;
    if (m_dropDown && m_dropDown->currentItem())
        setBoxText(m_dropDown->currentItem()->text());
    // Focus goes back to the box before the list hides, and all the accepted text ends up
    // selected.
    m_box->setFocus();
    HideDropDown();
    TB_GotFocus();
}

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

namespace {
constexpr int W = clsAutoComplete::SlotWidth;
constexpr char16_t Blank = u' ';
constexpr int BlockSize = 32;

// Texts compared as if filled out with blanks to the slot width (and beyond, for a key that
// case folding made longer).
int comparePadded(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (int c = a.first(n).compare(b.first(n)))
        return c < 0 ? -1 : 1;
    const QStringView rest = a.size() > n ? a.sliced(n) : b.sliced(n);
    const int sign = a.size() > n ? 1 : -1;
    for (QChar ch : rest)
        if (ch.unicode() != Blank)
            return ch.unicode() < Blank ? -sign : sign;
    return 0;
}

// The first prefix.size() characters of a padded key against the prefix.
int comparePrefix(QStringView key, QStringView prefix)
{
    const qsizetype n = std::min(key.size(), prefix.size());
    if (int c = key.first(n).compare(prefix.first(n)))
        return c < 0 ? -1 : 1;
    for (qsizetype i = n; i < prefix.size(); ++i)
        if (prefix[i].unicode() != Blank)
            return Blank < prefix[i].unicode() ? -1 : 1;
    return 0;
}

QString fold(QStringView s)
{
    return s.toString().toCaseFolded();
}

// The first four characters of a key, filled out with blanks, as one number: comparing two of
// them compares the keys' starts, so most comparisons of a sort read no text at all.
quint64 headOf(QStringView key)
{
    quint64 h = 0;
    for (int i = 0; i < 4; ++i)
        h = (h << 16) | (i < key.size() ? key[i].unicode() : Blank);
    return h;
}

QString trimmedSlot(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.first(n).toString();
}
} // namespace

void clsAutoComplete::Batch::append(QStringView text, QStringView key)
{
    const auto at = quint32(m_chars.size());
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
    m_chars.insert(m_chars.end(), key.utf16(), key.utf16() + key.size());
    m_entries.push_back(
        {headOf(key), at, quint16(text.size()), quint16(std::min<qsizetype>(key.size(), 0xffff))});
}

void clsAutoComplete::Batch::add(QStringView entry)
{
    if (entry.isEmpty())
        return;
    const QStringView text = entry.size() > W ? entry.first(W) : entry;
    append(text, fold(text));
}

void clsAutoComplete::Batch::addUtf8(QByteArrayView entry)
{
    if (entry.isEmpty())
        return;
    // Plain ASCII, most entries: widened and folded (A to Z) in one pass, no string made.
    const qsizetype n = std::min<qsizetype>(entry.size(), W);
    bool ascii = true;
    for (char c : entry)
        ascii = ascii && uchar(c) < 0x80;
    if (!ascii) {
        add(QString::fromUtf8(entry));
        return;
    }
    const auto at = quint32(m_chars.size());
    m_chars.resize(m_chars.size() + size_t(2 * n));
    char16_t *text = m_chars.data() + at;
    char16_t *key = text + n;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = uchar(entry[i]);
        text[i] = c;
        key[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    m_entries.push_back({headOf(QStringView(key, n)), at, quint16(n), quint16(n)});
}

QStringView clsAutoComplete::textOf(int index) const
{
    const Batch::Entry &e = m_list.m_entries[size_t(index)];
    return QStringView(m_list.m_chars.data() + e.at, e.length);
}

QStringView clsAutoComplete::keyOf(int index) const
{
    const Batch::Entry &e = m_list.m_entries[size_t(index)];
    return QStringView(m_list.m_chars.data() + e.at + e.length, e.keyLength);
}

clsAutoComplete::clsAutoComplete(QObject *parent) : QObject(parent)
{
    m_watch.setSingleShot(true);
    m_watch.setInterval(3000);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_dropDown && QApplication::focusWidget() != m_dropDown)
            HideDropDown();
    });
}

clsAutoComplete::~clsAutoComplete()
{
    m_watch.stop();
    detach();
    if (m_dropDown)
        delete m_dropDown.data();
}

void clsAutoComplete::detach()
{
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
    TB_GotFocus();
    if (m_useDropDown)
        CreateDropDown();
}

void clsAutoComplete::AddItem(const QString &sInput)
{
    if (sInput.isEmpty())
        return;
    Batch one;
    one.add(sInput);
    AddBatch(std::move(one));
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
    if (batch.m_entries.empty())
        return;
    const auto less = [](const std::vector<char16_t> &chars) {
        return [&chars](const Batch::Entry &a, const Batch::Entry &b) {
            if (a.head != b.head)
                return a.head < b.head;
            const char16_t *pa = chars.data() + a.at, *pb = chars.data() + b.at;
            if (int c = comparePadded(QStringView(pa + a.length, a.keyLength),
                                      QStringView(pb + b.length, b.keyLength)))
                return c < 0;
            return comparePadded(QStringView(pa, a.length), QStringView(pb, b.length)) < 0;
        };
    };
    const bool fresh = m_list.m_entries.empty();
    if (fresh) {
        m_list = std::move(batch);
        std::sort(m_list.m_entries.begin(), m_list.m_entries.end(), less(m_list.m_chars));
    } else {
        // Entries added during a session: each put in its place.
        const auto shift = quint32(m_list.m_chars.size());
        m_list.m_chars.insert(m_list.m_chars.end(), batch.m_chars.begin(), batch.m_chars.end());
        auto &entries = m_list.m_entries;
        for (Batch::Entry e : batch.m_entries) {
            e.at += shift;
            entries.insert(
                std::upper_bound(entries.begin(), entries.end(), e, less(m_list.m_chars)), e);
        }
    }
    m_listOrder.clear();
    m_listRank.clear();
    // After the fill the index is made at once, so the first keystroke finds it ready; after a
    // word added during the session, at the next keystroke.
    m_indexDirty = true;
    if (fresh)
        rebuildIndex();
}

const std::vector<quint32> &clsAutoComplete::listOrder() const
{
    if (m_listOrder.size() != m_list.m_entries.size()) {
        const size_t n = m_list.m_entries.size();
        m_listOrder.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_listOrder[i] = quint32(i);
        std::stable_sort(m_listOrder.begin(), m_listOrder.end(), [this](quint32 a, quint32 b) {
            return comparePadded(textOf(int(a)), textOf(int(b))) < 0;
        });
        m_listRank.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_listRank[m_listOrder[i]] = quint32(i);
    }
    return m_listOrder;
}

QStringList clsAutoComplete::GetList() const
{
    QStringList out;
    out.reserve(ItemCount());
    // Trailing blanks are dropped, as a slot's filling would be.
    for (quint32 i : listOrder())
        out.append(trimmedSlot(textOf(int(i))));
    return out;
}

void clsAutoComplete::ShowList(const QString &additionalMessage)
{
    QString text = additionalMessage + QLatin1Char('\n');
    for (quint32 i : listOrder())
        text += QLatin1Char('\n') + textOf(int(i)).toString().leftJustified(W, QLatin1Char(' '));
    platform::msgBox(text, QMessageBox::Ok, platform::Icon::Information);
}

void clsAutoComplete::rebuildIndex() const
{
    if (!m_indexDirty)
        return;
    const size_t n = m_list.m_entries.size();
    const auto earlier = [this](quint32 a, quint32 b) {
        const int c = comparePadded(textOf(int(a)), textOf(int(b)));
        return c != 0 ? c < 0 : a < b;
    };
    const size_t blocks = (n + BlockSize - 1) / BlockSize;
    m_blockFirst.assign(blocks, 0);
    for (size_t b = 0; b < blocks; ++b) {
        auto best = quint32(b * BlockSize);
        for (size_t i = b * BlockSize + 1; i < std::min(n, (b + 1) * BlockSize); ++i)
            if (earlier(quint32(i), best))
                best = quint32(i);
        m_blockFirst[b] = best;
    }
    m_blockTable.clear();
    for (size_t k = 1; (size_t(1) << k) <= blocks; ++k) {
        const std::vector<quint32> &prev = k == 1 ? m_blockFirst : m_blockTable.back();
        std::vector<quint32> row(blocks - (size_t(1) << k) + 1);
        for (size_t i = 0; i < row.size(); ++i) {
            const quint32 a = prev[i], b = prev[i + (size_t(1) << (k - 1))];
            row[i] = earlier(b, a) ? b : a;
        }
        m_blockTable.push_back(std::move(row));
    }
    m_indexDirty = false;
}

int clsAutoComplete::firstInList(int from, int to) const
{
    rebuildIndex();
    const auto earlier = [this](int a, int b) {
        const int c = comparePadded(textOf(a), textOf(b));
        return c != 0 ? c < 0 : a < b;
    };
    int best = from;
    const auto scan = [&](int a, int b) {
        for (int i = a; i < b; ++i)
            if (earlier(i, best))
                best = i;
    };
    const int firstFull = (from + BlockSize - 1) / BlockSize;
    const int endFull = to / BlockSize; // blocks [firstFull, endFull) lie wholly inside
    if (firstFull >= endFull) {
        scan(from, to);
        return best;
    }
    scan(from, firstFull * BlockSize);
    scan(endFull * BlockSize, to);
    const int count = endFull - firstFull;
    int k = 0;
    while ((2 << k) <= count)
        ++k;
    const std::vector<quint32> &row = k == 0 ? m_blockFirst : m_blockTable[size_t(k - 1)];
    for (quint32 c : {row[size_t(firstFull)], row[size_t(endFull - (1 << k))]})
        if (earlier(int(c), best))
            best = int(c);
    return best;
}

bool clsAutoComplete::keyRange(const QString &sFind, int *from, int *to) const
{
    if (sFind.isEmpty() || sFind.size() > W || m_list.m_entries.empty())
        return false;
    const QString p = fold(sFind);
    const auto &entries = m_list.m_entries;
    const auto below = [&](const Batch::Entry &e) {
        return comparePrefix(QStringView(m_list.m_chars.data() + e.at + e.length, e.keyLength), p) <
               0;
    };
    const auto within = [&](const Batch::Entry &e) {
        return comparePrefix(QStringView(m_list.m_chars.data() + e.at + e.length, e.keyLength),
                             p) == 0;
    };
    const auto lo = std::partition_point(entries.begin(), entries.end(), below);
    const auto hi = std::partition_point(lo, entries.end(), within);
    if (lo == hi)
        return false;
    *from = int(lo - entries.begin());
    *to = int(hi - entries.begin());
    return true;
}

int clsAutoComplete::findFirst(const QString &sFind) const
{
    int from = 0, to = 0;
    return keyRange(sFind, &from, &to) ? firstInList(from, to) : -1;
}

QString clsAutoComplete::entry(int index) const
{
    return trimmedSlot(textOf(index));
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
    if (!keyRange(sFind, &from, &to))
        return false;
    const int first = firstInList(from, to);
    const QString match = entry(first);
    m_currentMatch = match;
    const QString text = sFind + match.mid(sFind.size());
    setBoxText(text);
    selectBox(int(sFind.size()), int(text.size()));
    if (m_useDropDown && m_dropDown) {
        // The candidates run from the first to the last match in list order.
        listOrder();
        quint32 last = 0;
        for (int i = from; i < to; ++i)
            last = std::max(last, m_listRank[size_t(i)]);
        fillDropDown(int(m_listRank[size_t(first)]), int(last));
    }
    return true;
}

bool clsAutoComplete::TB_KeyPress(QChar c)
{
    if (c.unicode() < 32) {
        m_currentMatch.clear();
        HideDropDown();
        return false;
    }
    const int s = boxCaret();
    if (!m_currentMatch.isEmpty() && s < m_currentMatch.size() &&
        c.toCaseFolded() == m_currentMatch[s].toCaseFolded()) {
        const QString text = boxText();
        selectBox(s + 1, int(text.size()));
        if (IsDropDownVisible())
            narrowDropDown(text.left(s + 1));
        return true;
    }
    const QString sFind = boxText().left(s) + c;
    if (CompleteFromList(sFind))
        return true;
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
        setBoxText(m_currentMatch);
    } else if (!boxText().isEmpty() && OnlyAllowList) {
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
    if (m_dropDown && watched == m_dropDown && e->type() == QEvent::KeyPress) {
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
        if (t.size() != 1)
            return false;
        return TB_KeyPress(t[0]);
    }
    case QEvent::FocusIn:
        TB_GotFocus();
        break;
    case QEvent::FocusOut: {
        auto *fe = static_cast<QFocusEvent *>(e);
        if (fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason)
            break;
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
        const QPoint below = m_box->mapTo(m_box->window(), QPoint(0, m_box->height()));
        m_dropDown->setGeometry(below.x(), below.y(), m_box->width(), 1000 / 15);
        m_dropDown->raise();
        m_dropDown->setFont(m_box->font());
        m_rowHeight = QFontMetrics(m_box->font()).height() + 2;
    }
}

void clsAutoComplete::RemoveDropDown()
{
    if (!m_dropDown)
        return;
    m_watch.stop();
    m_dropDown->clear();
    m_dropDown->deleteLater();
    m_dropDown = nullptr;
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
    if (last - first + 1 < 2) {
        HideDropDown();
        return;
    }
    const std::vector<quint32> &order = listOrder();
    for (int i = first; i <= last; ++i)
        m_dropDown->addItem(trimmedSlot(textOf(int(order[size_t(i)]))));
    m_dropDown->show();
    SizeDropDown();
}

void clsAutoComplete::narrowDropDown(const QString &prefix)
{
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
    m_box->setFocus();
    HideDropDown();
    TB_GotFocus();
}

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

inline char16_t at(QStringView s, int i)
{
    return i < s.size() ? s[i].unicode() : Blank;
}

// Slots compared as texts filled out with blanks to the slot width.
int comparePadded(QStringView a, QStringView b)
{
    const int n = int(std::max(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        const char16_t ca = at(a, i), cb = at(b, i);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

// The first prefix.size() characters of a padded slot against the prefix.
int comparePrefix(QStringView key, QStringView prefix)
{
    for (int i = 0; i < prefix.size(); ++i) {
        const char16_t ck = at(key, i), cp = prefix[i].unicode();
        if (ck != cp)
            return ck < cp ? -1 : 1;
    }
    return 0;
}

QString fold(QStringView s)
{
    return s.toString().toCaseFolded();
}

QString slotText(const QString &s)
{
    return s.size() > W ? s.left(W) : s;
}
} // namespace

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
    const QString slot = slotText(sInput);
    auto it = std::upper_bound(
        m_items.begin(), m_items.end(), slot,
        [](const QString &a, const QString &b) { return comparePadded(a, b) < 0; });
    m_items.insert(it, slot);
    m_indexDirty = true;
}

void clsAutoComplete::AddItems(const QStringList &items)
{
    const size_t before = m_items.size();
    m_items.reserve(before + size_t(items.size()));
    for (const QString &s : items)
        if (!s.isEmpty())
            m_items.push_back(slotText(s));
    // Existing entries come first, so equal entries keep the order AddItem would give them.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const QString &a, const QString &b) { return comparePadded(a, b) < 0; });
    m_indexDirty = true;
}

QStringList clsAutoComplete::GetList() const
{
    QStringList out;
    out.reserve(int(m_items.size()));
    for (const QString &s : m_items) {
        // Trailing blanks are dropped, as a slot's filling would be.
        int n = int(s.size());
        while (n > 0 && s[n - 1] == QLatin1Char(' '))
            --n;
        out.append(s.left(n));
    }
    return out;
}

void clsAutoComplete::ShowList(const QString &additionalMessage)
{
    QString text = additionalMessage + QLatin1Char('\n');
    for (const QString &s : m_items)
        text += QLatin1Char('\n') + s.leftJustified(W, QLatin1Char(' '));
    platform::msgBox(text, QMessageBox::Ok, platform::Icon::Information);
}

void clsAutoComplete::rebuildIndex() const
{
    if (!m_indexDirty)
        return;
    const int n = int(m_items.size());
    std::vector<QString> folded(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        folded[size_t(i)] = fold(m_items[size_t(i)]);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = comparePadded(folded[size_t(a)], folded[size_t(b)]);
        return c != 0 ? c < 0 : a < b;
    });
    m_foldedKeys.assign(size_t(n), QString());
    for (int i = 0; i < n; ++i)
        m_foldedKeys[size_t(i)] = std::move(folded[size_t(order[size_t(i)])]);
    m_foldedPos = std::move(order);
    // Range minimum over list positions: the first match in list order in constant time.
    m_minTable.clear();
    m_minTable.push_back(m_foldedPos);
    for (int k = 1; (1 << k) <= n; ++k) {
        const auto &prev = m_minTable.back();
        std::vector<int> row(size_t(n - (1 << k) + 1));
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = std::min(prev[i], prev[i + (size_t(1) << (k - 1))]);
        m_minTable.push_back(std::move(row));
    }
    m_indexDirty = false;
}

bool clsAutoComplete::matchRange(const QString &sFind, int *first, int *last) const
{
    if (sFind.isEmpty() || sFind.size() > W || m_items.empty())
        return false;
    rebuildIndex();
    const QString p = fold(sFind);
    auto lo = std::partition_point(m_foldedKeys.begin(), m_foldedKeys.end(),
                                   [&](const QString &k) { return comparePrefix(k, p) < 0; });
    auto hi = std::partition_point(lo, m_foldedKeys.end(),
                                   [&](const QString &k) { return comparePrefix(k, p) == 0; });
    if (lo == hi)
        return false;
    const int l = int(lo - m_foldedKeys.begin());
    const int r = int(hi - m_foldedKeys.begin()); // exclusive
    int k = 0;
    while ((1 << (k + 1)) <= r - l)
        ++k;
    if (first)
        *first =
            std::min(m_minTable[size_t(k)][size_t(l)], m_minTable[size_t(k)][size_t(r - (1 << k))]);
    if (last) {
        int mx = -1;
        for (int i = l; i < r; ++i)
            mx = std::max(mx, m_foldedPos[size_t(i)]);
        *last = mx;
    }
    return true;
}

int clsAutoComplete::findFirst(const QString &sFind) const
{
    int first = -1;
    return matchRange(sFind, &first, nullptr) ? first : -1;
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
    int first = -1, last = -1;
    if (!matchRange(sFind, &first, m_useDropDown ? &last : nullptr))
        return false;
    QString match = m_items[size_t(first)];
    while (match.endsWith(QLatin1Char(' ')))
        match.chop(1);
    m_currentMatch = match;
    const QString text = sFind + match.mid(sFind.size());
    setBoxText(text);
    selectBox(int(sFind.size()), int(text.size()));
    if (m_useDropDown && m_dropDown)
        fillDropDown(first, last);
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
    for (int i = first; i <= last; ++i) {
        QString s = m_items[size_t(i)];
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        m_dropDown->addItem(s);
    }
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

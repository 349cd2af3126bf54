#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <vector>

#include <QListWidget>
class QWidget;

// Type-ahead completion for one text box at a time from a sorted list of whole field values.
// Entries keep their first 100 characters and sort by character code as if filled out with blanks
// to 100 (so 'Zebra' comes before 'apple' and an equal entry goes after the one already there).
// Typing completes the box's text before the caret with the first entry that starts with it,
// without regard to case, and selects the added tail; leaving the box writes the pending entry.
class clsAutoComplete : public QObject
{
    Q_OBJECT
public:
    static constexpr int SlotWidth = 100;

    explicit clsAutoComplete(QObject *parent = nullptr);
    ~clsAutoComplete() override;

    // Only listed entries are accepted.
    bool OnlyAllowList = false;

    void setUseDropDownList(bool on);
    bool UseDropDownList() const { return m_useDropDown; }

    // Attaches the list to a QLineEdit, QPlainTextEdit or QTextEdit.
    void setAutoCompleteTextbox(QWidget *box);
    QWidget *AutoCompleteTextbox() const { return m_box; }

    // Entries on their way into a list, taken in one sort: the same result as AddItem of each
    // in turn. Each entry's completion key is made once, as it is added.
    class Batch
    {
    public:
        void add(QStringView entry);
        // An entry as the database holds it; bytes that are not UTF-8 become replacement
        // characters.
        void addUtf8(QByteArrayView entry);
        size_t size() const { return m_entries.size(); }

    private:
        friend class clsAutoComplete;
        struct Entry
        {
            quint64 head;   // the key's first four characters, filled out with blanks
            quint32 at;     // the text in m_chars, then its key
            quint16 length; // of the text, at most SlotWidth
            quint16 keyLength;
        };
        void append(QStringView text, QStringView key);
        std::vector<char16_t> m_chars;
        std::vector<Entry> m_entries;
    };

    void AddItem(const QString &sInput);
    // Same result as AddItem of each value in turn, in one sort.
    void AddItems(const QStringList &items);
    void AddBatch(Batch batch);
    QStringList GetList() const;
    void ShowList(
        const QString &additionalMessage = QStringLiteral("List contains the following words"));

    int ItemCount() const { return int(m_list.m_entries.size()); }
    QString CurrentMatch() const { return m_currentMatch; }

    // The entry the box's completion takes for sFind: the first in list order that starts with
    // it (case ignored, entries filled out with blanks), as an index into the completion's own
    // order (see entry()); -1 for none.
    int findFirst(const QString &sFind) const;
    // The text of an entry by the index findFirst gives, trailing blanks dropped.
    QString entry(int index) const;

    // The drop-down list while it exists (tests read it).
    QListWidget *dropDown() const { return m_dropDown; }
    int RowHeight() const { return m_rowHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void detach();
    bool CompleteFromList(const QString &sFind);
    bool TB_KeyPress(QChar c);
    bool TB_Validate();
    void TB_GotFocus();
    void CreateDropDown();
    void RemoveDropDown();
    void HideDropDown();
    bool IsDropDownVisible() const;
    void SizeDropDown();
    void AcceptDropDownSelection();
    void fillDropDown(int first, int last);
    void narrowDropDown(const QString &prefix);

    // The entries matching sFind, [*from, *to) in the completion's order; false for none.
    bool keyRange(const QString &sFind, int *from, int *to) const;
    // The entry first in list order among [from, to).
    int firstInList(int from, int to) const;
    void rebuildIndex() const;
    // List order, made when something asks for it (the whole list, the drop-down).
    const std::vector<quint32> &listOrder() const;
    QStringView textOf(int index) const;
    QStringView keyOf(int index) const;

    // Box access for the three kinds of text box.
    QString boxText() const;
    int boxCaret() const;
    void setBoxText(const QString &text);
    void selectBox(int start, int end);

    // The entries in the completion's order: by key (the text case-folded, filled out with
    // blanks), then by the text itself. Those that start with a typed text lie together; the
    // first of them in list order (the text's character codes) is found through the minima of
    // blocks of entries, kept from the sort until the list changes.
    Batch m_list;
    mutable bool m_indexDirty = false;
    mutable std::vector<quint32> m_blockFirst;              // per block of BlockSize entries
    mutable std::vector<std::vector<quint32>> m_blockTable; // over runs of 2^k blocks
    mutable std::vector<quint32> m_listOrder;               // empty until asked for
    mutable std::vector<quint32> m_listRank;                // each entry's place in it

    QString m_currentMatch;
    QPointer<QWidget> m_box;
    bool m_selfEdit = false;

    bool m_useDropDown = false;
    QPointer<QListWidget> m_dropDown;
    int m_rowHeight = 0;
    QTimer m_watch; // hides the drop-down 3 seconds after the last re-arm
};

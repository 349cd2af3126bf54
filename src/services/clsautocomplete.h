#pragma once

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

    void AddItem(const QString &sInput);
    // Same result as AddItem of each value in turn, in one sort.
    void AddItems(const QStringList &items);
    QStringList GetList() const;
    void ShowList(
        const QString &additionalMessage = QStringLiteral("List contains the following words"));

    int ItemCount() const { return int(m_items.size()); }
    QString CurrentMatch() const { return m_currentMatch; }

    // Index in list order of the first entry that starts with sFind (case ignored, entries
    // filled out with blanks), or -1. The rule the box's completion uses.
    int findFirst(const QString &sFind) const;
    // First and last matching index in list order; false when nothing matches.
    bool matchRange(const QString &sFind, int *first, int *last) const;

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
    void rebuildIndex() const;

    // Box access for the three kinds of text box.
    QString boxText() const;
    int boxCaret() const;
    void setBoxText(const QString &text);
    void selectBox(int start, int end);

    std::vector<QString> m_items; // list order
    // Case-folded search index over m_items, rebuilt lazily after the list changes.
    mutable bool m_indexDirty = true;
    mutable std::vector<QString> m_foldedKeys; // sorted folded keys
    mutable std::vector<int> m_foldedPos;      // list index of each sorted key
    mutable std::vector<std::vector<int>> m_minTable;

    QString m_currentMatch;
    QPointer<QWidget> m_box;
    bool m_selfEdit = false;

    bool m_useDropDown = false;
    QPointer<QListWidget> m_dropDown;
    int m_rowHeight = 0;
    QTimer m_watch; // hides the drop-down 3 seconds after the last re-arm
};

#pragma once

#include "services/completionindex.h"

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
    static constexpr int SlotWidth = CompletionIndex::SlotWidth;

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
    // in turn.
    using Batch = CompletionIndex::Batch;

    void AddItem(const QString &sInput);
    // Same result as AddItem of each value in turn, in one sort.
    void AddItems(const QStringList &items);
    void AddBatch(Batch batch);
    // Empties the list; the batch returned fills another in the memory this one took.
    Batch release() { return m_index.release(); }
    QStringList GetList() const;
    void ShowList(
        const QString &additionalMessage = QStringLiteral("List contains the following words"));

    int ItemCount() const { return m_index.size(); }
    QString CurrentMatch() const { return m_currentMatch; }

    // The entries and their look-ups.
    const CompletionIndex &index() const { return m_index; }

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

    // Box access for the three kinds of text box.
    QString boxText() const;
    int boxCaret() const;
    void setBoxText(const QString &text);
    void selectBox(int start, int end);

    CompletionIndex m_index;

    QString m_currentMatch;
    QPointer<QWidget> m_box;
    bool m_selfEdit = false;

    bool m_useDropDown = false;
    QPointer<QListWidget> m_dropDown;
    int m_rowHeight = 0;
    QTimer m_watch; // hides the drop-down 3 seconds after the last re-arm
};

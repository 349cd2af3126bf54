#pragma once

#include "platform/form.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class WordListModel;
class WordRowDelegate;

// What sets one word-list editor apart from the others.
struct WordListSettings
{
    const char *formName;
    const char *caption;
    const char *table;                // the table it lists, adds to and removes from
    void (*add)(const QString &word); // the add-word procedure of that table
    const char *newWordBox;           // object name of the new-word box
    const char *newWordPrompt;        // Label1
    const char *newWordTip;
    const char *searchPrompt; // Label2
    const char *searchTip;
    QColor searchBack;
    const char *totalPrompt;                                  // lbltotalkeyword
    const char *listTip;                                      // null for none
    enum ExtraIdle { None, SearchBox, NewWordBox } extraIdle; // a box whose keys reset idle too
};

namespace wordlists {
extern const WordListSettings Keywords;    // frmaddkeyword
extern const WordListSettings Diseases;    // frmdiseaseandcondition
extern const WordListSettings Symptoms;    // Frmsymptomsandsigns
extern const WordListSettings Procedures;  // frmproceduresandtests
extern const WordListSettings Medications; // frmmedicationdict
} // namespace wordlists

// A child window that keeps one word table: the words in a list sorted without regard to case
// under their count, Add of the typed word, Remove of the selected one, a search box that selects
// the first word starting with what is typed, and "Copy Selected" on the list's right button.
class frmwordlisteditor : public platform::Form
{
    Q_OBJECT
public:
    explicit frmwordlisteditor(const WordListSettings &settings, QWidget *parent = nullptr);

    const WordListSettings &settings() const { return m_settings; }

    QLabel *Label1;        // the new-word prompt: txtnewword's caption
    QLineEdit *txtnewword; // "txtnewkeyword" or "txtnewdisease", per window
    QPushButton *Command1; // "Add": adds txtnewword's word
    QLabel *Label2;        // the search prompt: txtsearchkeyword's caption
    QLineEdit *txtsearchkeyword;
    QLabel *lbltotalkeyword;
    QLabel *lbltno;
    QListView *lstkeywordlist;
    QPushButton *Command3; // "Remove": removes the selected word
    QPushButton *Command4; // "Close": closes the window

    WordListModel *words() const { return m_model; }
    // The selected row of the list, or -1.
    int selectedRow() const;
    // The list's text: the selected word, or the empty text.
    QString selectedWord() const;
    // How far the list scrolls sideways, in pixels.
    int horizontalExtent() const;

public slots:
    void Command1_Click();
    void Command3_Click();
    void Command4_Click();
    void txtsearchkeyword_Change();
    void lstkeywordlist_MouseDown(Qt::MouseButton button, const QPoint &globalPos);

protected:
    void Form_Load() override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Reads the table again into the list and the count. Throws RuntimeError.
    void FillList(qint64 keepRowId = -1);
    void setPrompt(QLabel *label, const char *text, int left, int top);

    const WordListSettings &m_settings;
    WordListModel *m_model;
    WordRowDelegate *m_delegate;
};

#pragma once

#include "platform/form.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What sets one code-book viewer apart from the other.
struct IcdViewerSettings
{
    const char *formName;
    const char *caption;
    const char *file; // the book, in the program folder
    const char *textBox;
    const char *searchBox;
    const char *searchButton;
    const char *copyButton;
    const char *closeButton;
    const char *helpButton;
    const char *bookName; // what a screen reader calls the text box
};

namespace icdviewers {
extern const IcdViewerSettings Icd9cm; // frmicd9cm
extern const IcdViewerSettings Icd10;  // frmicd10
} // namespace icdviewers

// A child window that shows one code book whole, read-only but selectable: Search steps through
// the occurrences of the typed text without regard to case and marks each hit bold and
// underlined, Copy puts the selected lines on the clipboard as plain text.
class frmicdviewer : public platform::Form
{
    Q_OBJECT
public:
    explicit frmicdviewer(const IcdViewerSettings &settings, QWidget *parent = nullptr);

    const IcdViewerSettings &settings() const { return m_settings; }

    QPlainTextEdit *rtbbook;
    QLineEdit *txtsearch;
    QPushButton *cmdsearch;
    QPushButton *cmdcopy;
    QPushButton *cmdclose;
    QPushButton *cmdhelp;

    // True once the book has been read into the box (also after a failed read).
    bool bookLoaded() const { return m_loaded; }

public slots:
    // Reads the book into the box; runs once, from a zero-delay timer after the window is shown.
    void LoadBook();
    void txtsearch_Change();
    void cmdsearch_Click();
    void cmdcopy_Click();
    void cmdclose_Click();

protected:
    void Form_Load() override;

private:
    const IcdViewerSettings &m_settings;
    // The box's text folded for searching; an offset here is a position in the box.
    QString m_folded;
    bool m_loaded = false;
};

/*
 * Implements the word list editor shared by the dictionary windows. Each WordListSettings constant
 * supplies names, prompts, a table, an add function, the search box colour and which box, if any,
 * counts key presses as activity. The list is a QListView over WordListModel, and FillList fills
 * it from the whole table. Add and Remove write the table and then read it all again; Add keeps
 * the selected word selected where it still exists. Typing in the search box selects the first
 * word that starts with the text. A right click on the list opens a shared popup menu whose copy
 * command reads this editor's selection.
 */
#include "reference/frmwordlisteditor.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "reference/wordlistmodel.h"
#include "services/auocomplete.h"
#include "services/mainmodule.h"
#include "services/shellservices.h"
#include "services/wordtables.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

using platform::place;

namespace wordlists {
// For Keywords, key presses in the search box also count as activity.
const WordListSettings Keywords = {"frmaddkeyword",
                                   "Keyword Dictionary",
                                   wordtables::GeneralWords,
                                   &Auocomplete::AddGeneralWord,
                                   "txtnewkeyword",
                                   "Enter Keyword : ",
                                   "Enter new keyword to add to database",
                                   "Search Keyword :",
                                   "Enter keyword to search in database",
                                   QColor(192, 192, 255),
                                   "Total Keywords Added : ",
                                   nullptr,
                                   WordListSettings::SearchBox};
// Diseases, Symptoms and Procedures count no extra key presses.
const WordListSettings Diseases = {"frmdiseaseandcondition",
                                   "Diseases And Conditions",
                                   wordtables::Diseases,
                                   &Auocomplete::AddDisease,
                                   "txtnewdisease",
                                   "Enter Disease : ",
                                   "Enter new disease to add to database",
                                   "Search Disaese :",
                                   "Enter disease to search in database",
                                   QColor(128, 255, 128),
                                   "Total Disaese Added : ",
                                   nullptr,
                                   WordListSettings::None};
const WordListSettings Symptoms = {"Frmsymptomsandsigns",
                                   "Symptoms And Signs",
                                   wordtables::Symptoms,
                                   &Auocomplete::AddSymptom,
                                   "txtnewkeyword",
                                   "Enter Symptom : ",
                                   "Enter new symptom to add to database",
                                   "Search Symptom :",
                                   "Enter symptom to search",
                                   QColor(255, 128, 128),
                                   "Total Symptoms Added : ",
                                   nullptr,
                                   WordListSettings::None};
const WordListSettings Procedures = {"frmproceduresandtests",
                                     "Procedure And Test",
                                     wordtables::Procedures,
                                     &Auocomplete::AddProcedure,
                                     "txtnewdisease",
                                     "Enter Procedure or Test : ",
                                     "Enter new Procedure or test to add to database",
                                     "Search Procedure or Test :",
                                     "Enter Procedure or test to Search",
                                     QColor(255, 128, 255),
                                     "Total Procedures Added : ",
                                     "List of procedure",
                                     WordListSettings::None};
// For Medications, key presses in the new-word box count as activity.
const WordListSettings Medications = {"frmmedicationdict",
                                      "Medication",
                                      wordtables::Medications,
                                      &Auocomplete::AddDrug,
                                      "txtnewkeyword",
                                      "Enter Drug : ",
                                      "Enter new medication to add to database ",
                                      "Search Drug : ",
                                      "Enter medication to search in database",
                                      QColor(192, 192, 255),
                                      "Total Drugs Added : ",
                                      nullptr,
                                      WordListSettings::NewWordBox};
} // namespace wordlists

// m_settings keeps a reference, so the settings must outlive the window; the wordlists constants
// are namespace-level and do.
frmwordlisteditor::frmwordlisteditor(const WordListSettings &settings, QWidget *parent)
    : Form(parent), m_settings(settings)
{
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setObjectName(QString::fromLatin1(settings.formName));
    setWindowTitle(QString::fromLatin1(settings.caption));
    // Client size in twips, set again in Form_Load after the frame is fixed.
    setClientSizeTwips(5085, 7440);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setPrompt(Label1, settings.newWordPrompt, 120, 120);

    txtnewword = new QLineEdit(this);
    txtnewword->setObjectName(QString::fromLatin1(settings.newWordBox));
    txtnewword->setToolTip(QString::fromLatin1(settings.newWordTip));
    place(txtnewword, 120, 360, 3735, 375);

    Command1 = new QPushButton(QStringLiteral("&Add"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, 3960, 360, 975, 375);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    setPrompt(Label2, settings.searchPrompt, 120, 960);

    txtsearchkeyword = new QLineEdit(this);
    txtsearchkeyword->setObjectName(QStringLiteral("txtsearchkeyword"));
    txtsearchkeyword->setToolTip(QString::fromLatin1(settings.searchTip));
    // Only the search box takes the colour from the settings, as its background.
    QPalette pal = txtsearchkeyword->palette();
    pal.setColor(QPalette::Base, settings.searchBack);
    txtsearchkeyword->setPalette(pal);
    place(txtsearchkeyword, 120, 1200, 4815, 375);

    // The two boxes are known by their prompts, to screen readers as to the eye.
    Label1->setBuddy(txtnewword);
    Label2->setBuddy(txtsearchkeyword);

    lbltotalkeyword = new QLabel(this);
    lbltotalkeyword->setObjectName(QStringLiteral("lbltotalkeyword"));
    setPrompt(lbltotalkeyword, settings.totalPrompt, 120, 1800);

    lbltno = new QLabel(this);
    lbltno->setObjectName(QStringLiteral("lbltno"));
    lbltno->setTextFormat(Qt::PlainText);
    place(lbltno, 2040, 1800, 2895, 255);
    // The count stands after its prompt even where this font draws the prompt wider.
    if (lbltotalkeyword->geometry().right() + 4 > lbltno->x())
        lbltno->setGeometry(lbltotalkeyword->geometry().right() + 4, lbltno->y(),
                            platform::px(4935) - (lbltotalkeyword->geometry().right() + 4),
                            lbltno->height());

    // A list view over a model: a list of 100,000 words fills in a few milliseconds, where an
    // item per word takes far longer.
    m_model = new WordListModel(this);
    // The delegate holds the widest row width, which sets how far the list scrolls sideways.
    m_delegate = new WordRowDelegate(this);
    lstkeywordlist = new QListView(this);
    lstkeywordlist->setObjectName(QStringLiteral("lstkeywordlist"));
    lstkeywordlist->setUniformItemSizes(true);
    lstkeywordlist->setModel(m_model);
    lstkeywordlist->setItemDelegate(m_delegate);
    lstkeywordlist->setSelectionMode(QAbstractItemView::SingleSelection);
    lstkeywordlist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstkeywordlist->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view gets no context menu event; the event filter on the viewport handles the right
    // button instead.
    lstkeywordlist->setContextMenuPolicy(Qt::PreventContextMenu);
    if (settings.listTip)
        lstkeywordlist->setToolTip(QString::fromLatin1(settings.listTip));
    // No label stands over the list: screen readers know it by the window's caption.
    lstkeywordlist->setAccessibleName(QString::fromLatin1(settings.caption));
    // The filter sits on the viewport because mouse presses on the rows arrive there.
    lstkeywordlist->viewport()->installEventFilter(this);
    place(lstkeywordlist, 120, 2160, 4815, 4740);

    Command3 = new QPushButton(QStringLiteral("&Remove"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    place(Command3, 120, 6960, 975, 375);

    Command4 = new QPushButton(QStringLiteral("C&lose"), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    place(Command4, 3960, 6960, 975, 375);

    // No button is default, so Enter in either box presses nothing.
    for (QPushButton *b : {Command1, Command3, Command4}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(txtnewword, Command1);
    setTabOrder(Command1, txtsearchkeyword);
    setTabOrder(txtsearchkeyword, lstkeywordlist);
    setTabOrder(lstkeywordlist, Command3);
    setTabOrder(Command3, Command4);

    connect(Command1, &QPushButton::clicked, this, &frmwordlisteditor::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &frmwordlisteditor::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmwordlisteditor::Command4_Click);
    connect(txtsearchkeyword, &QLineEdit::textChanged, this,
            &frmwordlisteditor::txtsearchkeyword_Change);
}

void frmwordlisteditor::setPrompt(QLabel *label, const char *text, int left, int top)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromLatin1(text));
    // As wide as its text.
    label->setGeometry(platform::px(left), platform::px(top), label->sizeHint().width(),
                       platform::px(255));
}

void frmwordlisteditor::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(5085, 7440);
    placeFromMain(3060, 0);
    try {
        FillList();
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void frmwordlisteditor::FillList(qint64 keepRowId)
{
    // Each fill reads the whole table into a new WordBlock that replaces the model's words.
    WordBlock words = WordListModel::read(m_settings.table);
    // Measured before the sort, while the words are read in the order they lie in memory.
    m_delegate->setRowWidth(words.widestWidth(lstkeywordlist->font()));
    words.sort();
    m_model->setWords(std::move(words));
    // The total shown is the model's row count after the fill.
    lbltno->setText(QString::number(m_model->rowCount()));
    // -1 restores no selection. If the kept row id is no longer in the table, rowOf gives a
    // negative row and nothing is selected.
    if (keepRowId >= 0) {
        const int row = m_model->rowOf(keepRowId);
        if (row >= 0)
            lstkeywordlist->setCurrentIndex(m_model->index(row));
    }
}

int frmwordlisteditor::selectedRow() const
{
    const QModelIndexList rows = lstkeywordlist->selectionModel()->selectedRows();
    // Single selection, so the first selected row is the only one; -1 means none.
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString frmwordlisteditor::selectedWord() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : m_model->word(row);
}

// Returns the width measured in FillList for the widest word.
int frmwordlisteditor::horizontalExtent() const
{
    return m_delegate->rowWidth();
}

void frmwordlisteditor::Command1_Click()
{
    const QString word = txtnewword->text();
    // Blanks count as text; only an empty box is refused.
    if (word.isEmpty()) {
        platform::msgBox(QStringLiteral("Please enter the keyword"), QMessageBox::Ok,
                         platform::Icon::Warning);
        txtnewword->setFocus();
        return;
    }
    try {
        // "Already exists" waits for its answer.
        m_settings.add(word);
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Reporting an error or answering the add can let the window close, so every step after the
    // event processing checks wasClosed before touching widgets.
    if (wasClosed())
        return;
    txtnewword->clear();
    // The emptied box shows before a long list is read again.
    platform::runPendingEvents();
    if (wasClosed())
        return;
    setCursor(Qt::WaitCursor);
    // The row id, not the row index, is kept: an added word can shift every row below it.
    const int row = selectedRow();
    try {
        FillList(row < 0 ? -1 : m_model->rowId(row));
    } catch (const RuntimeError &e) {
        // The wait cursor is removed on both the failing and the succeeding path.
        unsetCursor();
        mainmodule::ReportError(e);
        return;
    }
    unsetCursor();
    // Focus returns to the new-word box, ready for the next word.
    txtnewword->setFocus();
}

void frmwordlisteditor::Command3_Click()
{
    // Exactly the selected row goes, not some other row that matches it without regard to case.
    const int row = selectedRow();
    try {
        // With no selection nothing is removed, but the list is still read again.
        if (row >= 0)
            wordtables::removeWordRow(m_settings.table, m_model->rowId(row), m_model->word(row));
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    platform::runPendingEvents();
    if (wasClosed())
        return;
    setCursor(Qt::WaitCursor);
    // The model is emptied first, so if FillList throws, the list stays empty rather than showing
    // the removed word.
    m_model->setWords({});
    try {
        FillList();
    } catch (const RuntimeError &e) {
        unsetCursor();
        mainmodule::ReportError(e);
        return;
    }
    unsetCursor();
}

void frmwordlisteditor::Command4_Click()
{
    unloadForm();
}

void frmwordlisteditor::txtsearchkeyword_Change()
{
    // The first word that starts with the text, the very first word included; no match, or an
    // empty box, leaves the selection as it is.
    const int row = m_model->findPrefix(txtsearchkeyword->text());
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    lstkeywordlist->setCurrentIndex(index);
    // The match is also scrolled into view, since setCurrentIndex alone may leave it off screen.
    lstkeywordlist->scrollTo(index);
}

void frmwordlisteditor::lstkeywordlist_MouseDown(Qt::MouseButton button, const QPoint &globalPos)
{
    // Only the right button opens the menu; other buttons do nothing here.
    if (button != Qt::RightButton)
        return;
    // Copy Selected copies from the editor whose list was clicked last.
    services::shell().setSelectedWordProvider(this, [this] { return selectedWord(); });
    services::shell().popupMenu(3, globalPos);
}

bool frmwordlisteditor::eventFilter(QObject *watched, QEvent *e)
{
    // A right press is consumed (true), so the view never moves the selection to the row under the
    // pointer. Other presses go on to the view.
    if (watched == lstkeywordlist->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::RightButton) {
            // The right button leaves the selection alone: the menu copies what was selected.
            lstkeywordlist_MouseDown(me->button(), me->globalPosition().toPoint());
            return true;
        }
    }
    // A key press counts as activity only on the box that extraIdle names, and the event still
    // passes on to Form::eventFilter.
    if (e->type() == QEvent::KeyPress &&
        ((m_settings.extraIdle == WordListSettings::SearchBox && watched == txtsearchkeyword) ||
         (m_settings.extraIdle == WordListSettings::NewWordBox && watched == txtnewword)))
        reportActivity();
    return Form::eventFilter(watched, e);
}

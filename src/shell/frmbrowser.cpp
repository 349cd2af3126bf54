/*
 * Builds the browser window from a toolbar, an address panel and a web view placed in twips, and
 * keeps m_busy true while a navigation is under way. Navigate, Refresh and the view's loadStarted
 * set it. It is cleared by loadFinished, by an address change that stays on the last loaded page,
 * or by Stop, and each of these puts the page title in the caption. A 50 ms timer, started by
 * toolbar clicks, address choices and the start address, shows "Working..." while busy and stops
 * itself once the title can be shown.
 */
#include "shell/frmbrowser.h"

#include "platform/program.h"
#include "platform/twips.h"
#include "services/session.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

using platform::place;
using platform::px;

namespace {
// Layout of the address panel, twips.
constexpr int PanelTop = 540;
constexpr int PanelHeight = 675;
} // namespace

QString frmBrowser::HomeSiteAddress()
{
    // A plain file path in the program folder, not a URL; Navigate turns it into one.
    return platform::programPath(QStringLiteral("help.html"));
}

QString frmBrowser::SearchAddress()
{
    // The path is made a file URL first so that "#search" is read as a fragment of that URL, not
    // as part of the file name.
    return QUrl::fromLocalFile(HomeSiteAddress()).toString() + QStringLiteral("#search");
}

frmBrowser::frmBrowser(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QStringLiteral("Browser"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleOnMouseMove);
    setClientSizeTwips(6540, 5130, false);

    tbToolBar = new QToolBar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setIconSize(QSize(24, 24));
    struct Button
    {
        const char *key;
        QStyle::StandardPixmap picture;
    };
    const Button buttons[] = {
        {"Back", QStyle::SP_ArrowBack},   {"Forward", QStyle::SP_ArrowForward},
        {"Stop", QStyle::SP_BrowserStop}, {"Refresh", QStyle::SP_BrowserReload},
        {"Home", QStyle::SP_DirHomeIcon}, {"Search", QStyle::SP_FileDialogContentsView}};
    // Each key is at once the button's text, object name, data and tooltip; tbToolBar_ButtonClick
    // and button() match on the data.
    for (const Button &b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction *a = tbToolBar->addAction(style()->standardIcon(b.picture), key);
        a->setObjectName(key);
        a->setData(key);
        a->setToolTip(key);
    }
    connect(tbToolBar, &QToolBar::actionTriggered, this, &frmBrowser::tbToolBar_ButtonClick);

    picAddress = new QWidget(this);
    picAddress->setObjectName(QStringLiteral("picAddress"));
    place(picAddress, 0, PanelTop, 6540, PanelHeight);
    cboAddress = new QComboBox(picAddress);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    // Only the start address goes into the history; typed addresses do not.
    cboAddress->setInsertPolicy(QComboBox::NoInsert);
    place(cboAddress, 45, 300, 5235, 315);
    lblAddress = new QLabel(QStringLiteral("&Address:"), picAddress);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    lblAddress->setBuddy(cboAddress);
    place(lblAddress, 45, 60, 3075, 255);
    // Fires when an entry of the list is picked, such as the start address put there by Form_Load.
    connect(cboAddress, &QComboBox::activated, this, [this](int) { cboAddress_Click(); });
    // The combo box holds the focus and hands typed keys to its line edit itself, past any filter
    // on the line edit: Enter is caught on both.
    cboAddress->installEventFilter(this);
    cboAddress->lineEdit()->installEventFilter(this);

    brwWebBrowser = new QWebEngineView(this);
    brwWebBrowser->setObjectName(QStringLiteral("brwWebBrowser"));
    place(brwWebBrowser, 50, PanelTop + PanelHeight, 6440, 3815);
    connect(brwWebBrowser, &QWebEngineView::loadStarted, this, [this] { m_busy = true; });
    connect(brwWebBrowser, &QWebEngineView::loadFinished, this, [this](bool) {
        m_busy = false;
        // Kept without its fragment so that a later address differing only after "#" counts as the
        // same page.
        m_document = brwWebBrowser->url().adjusted(QUrl::RemoveFragment);
        brwWebBrowser_DownloadComplete();
    });
    // A jump inside the page shown (Search on the help page, Back to it) loads nothing, so no
    // load finishes it: the new address is the end of that navigation.
    connect(brwWebBrowser, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
        // Only a pending navigation that stays on the last loaded page, with no load running, ends
        // here; a change to another page waits for loadFinished.
        if (!m_busy || url.adjusted(QUrl::RemoveFragment) != m_document ||
            brwWebBrowser->page()->isLoading())
            return;
        m_busy = false;
        brwWebBrowser_DownloadComplete();
    });

    // The busy indicator polls while a navigation runs; it stops itself when the page is done.
    timTimer.setInterval(50);
    connect(&timTimer, &QTimer::timeout, this, &frmBrowser::timTimer_Timer);
}

QString frmBrowser::LocationName() const
{
    return brwWebBrowser->title();
}

QAction *frmBrowser::button(const QString &key) const
{
    // Linear search over the toolbar's actions by their data key; an unknown key gives null.
    for (QAction *a : tbToolBar->actions())
        if (a->data().toString() == key)
            return a;
    return nullptr;
}

void frmBrowser::Navigate(const QString &address)
{
    // Relative text is resolved against the program folder and bare names are taken as local
    // files, so "help.html" opens the copy shipped with the program. An invalid result loads
    // nothing and leaves m_busy as it was.
    const QUrl url = QUrl::fromUserInput(address, platform::programFolder(), QUrl::AssumeLocalFile);
    if (!url.isValid())
        return;
    // Busy from the request on, so the title reads "Working..." until the page is there.
    m_busy = true;
    brwWebBrowser->load(url);
}

void frmBrowser::setCaption(const QString &text)
{
    setWindowTitle(text);
    // The title is also set on the MDI frame that shows the window, when there is one.
    if (QMdiSubWindow *sub = subWindow())
        sub->setWindowTitle(text);
}

void frmBrowser::Form_Load()
{
    showForm();
    placeFromMain(100, 0);
    frame()->resize(px(16605), px(9990));
    keepInside();
    tbToolBar->update();
    Form_Resize();
    // The combo box goes under its label, 15 twips lower.
    cboAddress->move(px(50), lblAddress->y() + lblAddress->height() + px(15));

    const QString start = session().StartingAddress;
    // With no start address nothing loads and the timer is not started.
    if (!start.isEmpty()) {
        cboAddress->addItem(start);
        cboAddress->setCurrentIndex(cboAddress->count() - 1);
        cboAddress->setEditText(start);
        // The timer starts before the request so its first tick already reads "Working...".
        timTimer.start();
        Navigate(start);
    }
}

void frmBrowser::resizeEvent(QResizeEvent *e)
{
    Form::resizeEvent(e);
    Form_Resize();
}

void frmBrowser::Form_Resize()
{
    const int inner = width();
    const int innerHeight = height();
    tbToolBar->setGeometry(0, 0, inner, px(PanelTop));
    const int boxWidth = inner - px(100);
    // Each control leaves a 100-twip margin, 50 on each side: a 6540-twip wide window gives a
    // 6440-twip wide web view, as the constructor places it.
    const int browserHeight = innerHeight - px(PanelTop + PanelHeight) - px(100);
    // A minimised or very small window leaves the controls as they are.
    if (boxWidth < 0 || browserHeight < 0)
        return;
    picAddress->resize(inner, picAddress->height());
    cboAddress->resize(boxWidth, cboAddress->height());
    brwWebBrowser->setGeometry(px(50), px(PanelTop + PanelHeight), boxWidth, browserHeight);
}

void frmBrowser::tbToolBar_ButtonClick(QAction *Button)
{
    // Started for every button; Stop stops it again below.
    timTimer.start();
    const QString key = Button->data().toString();
    if (key == QLatin1String("Back")) {
        brwWebBrowser->back();
    } else if (key == QLatin1String("Forward")) {
        brwWebBrowser->forward();
    } else if (key == QLatin1String("Refresh")) {
        // Set before reloading so the next tick shows "Working..." without waiting for
        // loadStarted.
        m_busy = true;
        brwWebBrowser->reload();
    } else if (key == QLatin1String("Home")) {
        Navigate(HomeSiteAddress());
    } else if (key == QLatin1String("Search")) {
        Navigate(SearchAddress());
    } else if (key == QLatin1String("Stop")) {
        // The timer stops first so that no tick can write "Working..." over the title set here.
        timTimer.stop();
        brwWebBrowser->stop();
        m_busy = false;
        setCaption(LocationName());
    }
}

void frmBrowser::cboAddress_Click()
{
    timTimer.start();
    Navigate(cboAddress->currentText());
}

bool frmBrowser::eventFilter(QObject *watched, QEvent *e)
{
    if ((watched == cboAddress || watched == cboAddress->lineEdit()) &&
        e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Enter navigates to the typed text and is consumed here, whichever of the two objects
        // received it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cboAddress_Click();
            return true;
        }
    }
    return Form::eventFilter(watched, e);
}

void frmBrowser::timTimer_Timer()
{
    if (Busy()) {
        setCaption(QStringLiteral("Working..."));
        return;
    }
    // Stops itself on the first tick that finds no navigation running.
    timTimer.stop();
    setCaption(LocationName());
}

void frmBrowser::brwWebBrowser_DownloadComplete()
{
    setCaption(LocationName());
}

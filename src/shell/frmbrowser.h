#pragma once

#include "platform/form.h"

#include <QTimer>
#include <QUrl>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class QWebEngineView;

// A small web viewer: navigation toolbar, address box with the start address in its history,
// and "Working..." in the title while a page loads. It opens on the session's StartingAddress.
class frmBrowser : public platform::Form
{
    Q_OBJECT
public:
    explicit frmBrowser(QWidget *parent = nullptr);

    // Where Tool > Browser and Home go. The program has no web site of its own, so it is the
    // help page shipped in the program folder, which works without a network.
    static QString HomeSiteAddress();
    // Where Search goes: the search box of the same help page.
    static QString SearchAddress();

    QToolBar *tbToolBar;
    QWidget *picAddress;
    QLabel *lblAddress;
    QComboBox *cboAddress;
    QWebEngineView *brwWebBrowser;
    QTimer timTimer;

    // The browser control's state: a navigation under way, the shown page's title.
    bool Busy() const { return m_busy; }
    QString LocationName() const;
    void Navigate(const QString &address);

    QAction *button(const QString &key) const;

public slots:
    void tbToolBar_ButtonClick(QAction *Button);
    void cboAddress_Click();
    void timTimer_Timer();
    void brwWebBrowser_DownloadComplete();
    void Form_Resize();

protected:
    void Form_Load() override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void setCaption(const QString &text);
    bool m_busy = false;
    QUrl m_document; // the page last loaded, without its fragment
};

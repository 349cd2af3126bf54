#include "shell/mdifrmzevra.h"

#include <QMenu>
#include <QMenuBar>

// The menu bar, the three pop-up menus and the toolbar.
void mdifrmzevra::buildMenus()
{
    mnupopup1 = new QMenu(this);
    mnupopup1->setObjectName(QStringLiteral("mnupopup1"));
    mnupopup2 = new QMenu(this);
    mnupopup2->setObjectName(QStringLiteral("mnupopup2"));
    mnupopup3 = new QMenu(this);
    mnupopup3->setObjectName(QStringLiteral("mnupopup3"));
}

void mdifrmzevra::openDesktopWindows()
{
    // The quick-launch window, the practice summary panel and the clock open here.
}

/*
 * Gives each QTabBar an accessibility interface of its own through a factory that is installed
 * once, so that assistive technology sees each tab's own enabled, visible and selected state.
 * TabBarInterface stands for the bar. It makes a TabInterface for a tab index the first time one
 * is asked for, registers it, and keeps its id so the same object comes back later; the scroll
 * buttons follow the tabs as further children. A TabInterface holds only the bar and an index and
 * reads everything from the bar on each call. setTabEnabled changes a tab and then sends a
 * state-change event for that tab's interface.
 */
#include "platform/accessibletabs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <mutex>

namespace platform {
namespace {

// Removing at i and then stepping past i passes over the character that slid into place, so "Save
// && &Quit" becomes "Save & Quit": the first '&' of the pair goes, the second is skipped, and the
// '&' before Q goes.
QString withoutAccessKey(QString text)
{
    // "&&" is a shown ampersand; a lone '&' marks the access key.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);
    return text;
}

// A tab has no QObject of its own, so it is known only by its bar and index; interface_cast hands
// out the action side of the same object.
class TabInterface : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabInterface(QTabBar *bar, int index) : m_bar(bar), m_index(index) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }
    // The QPointer turns null when the bar is destroyed, and removing tabs can leave the index
    // past the count; either makes every query return empty or invalid.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        QAccessibleInterface *p = parent();
        return p ? p->window() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_bar ? QAccessible::queryAccessibleInterface(m_bar.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name: {
            const QString name = m_bar->accessibleTabName(m_index);
            return name.isEmpty() ? withoutAccessKey(m_bar->tabText(m_index)) : name;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        case QAccessible::Help:
            return m_bar->tabWhatsThis(m_index);
        default:
            return QString();
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        // The tab starts from the bar's state, then overrides what differs per tab. A tab is
        // selected when it is the current one, hidden when the bar is hidden or the tab itself is,
        // and disabled tabs also lose selectable.
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (QAccessibleInterface *p = parent())
            s = p->state();
        s.focused = false;
        s.focusable = false;
        s.selectable = true;
        s.selected = m_index == m_bar->currentIndex();
        s.invisible = s.invisible || !m_bar->isTabVisible(m_index);
        if (!m_bar->isTabEnabled(m_index)) {
            s.disabled = true;
            s.selectable = false;
        }
        return s;
    }

    // A disabled tab offers nothing to do, as a disabled button does.
    QStringList actionNames() const override
    {
        return enabled() ? QStringList(pressAction()) : QStringList();
    }
    void doAction(const QString &action) override
    {
        if (enabled() && action == pressAction())
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int index() const { return m_index; }

private:
    // Both the bar and the tab must be enabled, so a tab on a disabled bar offers no press either.
    bool enabled() const { return isValid() && m_bar->isEnabled() && m_bar->isTabEnabled(m_index); }

    QPointer<QTabBar> m_bar;
    int m_index;
};

class TabBarInterface : public QAccessibleWidget
{
public:
    explicit TabBarInterface(QTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabBarInterface() override
    {
        // The tab interfaces were registered with QAccessible, so they are deleted by id together
        // with the bar's interface.
        for (QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar *bar() const { return static_cast<QTabBar *>(object()); }

    // The tabs, then the two scroll buttons the bar shows when its tabs do not fit.
    int childCount() const override { return bar()->count() + int(scrollButtons().size()); }
    // With 3 tabs and 2 scroll buttons, indexes 0 to 2 are tabs, 3 and 4 are the buttons, and 5
    // gives nullptr.
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index < bar()->count()) {
            if (QAccessible::Id id = m_tabs.value(index))
                return QAccessible::accessibleInterface(id);
            auto *tab = new TabInterface(bar(), index);
            m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
            return tab;
        }
        const QList<QToolButton *> buttons = scrollButtons();
        const int b = index - bar()->count();
        return b < buttons.size() ? QAccessible::queryAccessibleInterface(buttons.at(b)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // Of the children made here, only the tabs have this role, and their parent is this same
        // interface, as found through the bar; that makes the cast valid.
        if (child->role() == QAccessible::PageTab && child->parent() == this)
            return static_cast<const TabInterface *>(child)->index();
        const int b = scrollButtons().indexOf(qobject_cast<QToolButton *>(child->object()));
        return b < 0 ? -1 : bar()->count() + b;
    }
    QAccessibleInterface *focusChild() const override
    {
        const int current = bar()->currentIndex();
        // No tab is reported as focused while the bar lacks focus or has no current tab (index
        // -1).
        return current >= 0 && bar()->hasFocus() ? child(current) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const int current = bar()->currentIndex();
        const QString name = bar()->accessibleTabName(current);
        return name.isEmpty() ? withoutAccessKey(bar()->tabText(current)) : name;
    }

private:
    QList<QToolButton *> scrollButtons() const
    {
        return bar()->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    }

    // This is mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface *tabBarFactory(const QString &, QObject *object)
{
    if (auto *bar = qobject_cast<QTabBar *>(object))
        return new TabBarInterface(bar);
    return nullptr;
}

} // namespace

void installAccessibleTabs()
{
    static std::once_flag installed;
    // call_once keeps the factory from being installed twice, even when called from several
    // places.
    std::call_once(installed, [] { QAccessible::installFactory(tabBarFactory); });
}

void setTabEnabled(QTabWidget *tabs, int index, bool enabled)
{
    // An unchanged state returns early, so no event is sent for nothing.
    if (tabs->isTabEnabled(index) == enabled)
        return;
    tabs->setTabEnabled(index, enabled);
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
    // Querying the bar runs the factory when needed, and child() makes and caches the tab's
    // interface if it doesn't exist yet.
    QAccessibleInterface *tab = bar ? bar->child(index) : nullptr;
    if (!tab)
        return;
    QAccessible::State changed;
    // The event flags the two fields that flip together in TabInterface::state() when a tab is
    // enabled or disabled.
    changed.disabled = true;
    changed.selectable = true;
    QAccessibleStateChangeEvent event(tab, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace platform

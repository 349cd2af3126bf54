#include "platform/form.h"

#include "platform/accessibletabs.h"
#include "platform/forms.h"
#include "platform/twips.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace platform {
namespace {
std::function<void(const QString &)> &activationHook()
{
    static std::function<void(const QString &)> h;
    return h;
}
std::function<void()> &activityHook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

Form::Form(QWidget *parent) : QDialog(parent)
{
    installAccessibleTabs();
    setAttribute(Qt::WA_DeleteOnClose);
}

Form::~Form()
{
    // The controls die after this body, when the members are gone already.
    for (auto *table : {&m_focusIn, &m_focusOut})
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            disconnect(it.key(), &QObject::destroyed, this, &Form::forgetControl);
    Forms::forget(this);
}

QWidget *Form::frame() const
{
    if (m_sub)
        return m_sub;
    return const_cast<Form *>(this);
}

void Form::setFamilies(int families)
{
    m_families = families;
    setMouseTracking(families & ResetIdleOnMouseMove);
}

void Form::setActivationHook(std::function<void(const QString &)> hook)
{
    activationHook() = std::move(hook);
}

void Form::setActivityHook(std::function<void()> hook)
{
    activityHook() = std::move(hook);
}

void Form::reportActivity()
{
    if (activityHook())
        activityHook()();
}

void Form::runLoad()
{
    if (m_loadRan)
        return;
    m_loadRan = true;
    Form_Load();
}

void Form::attachSubWindow(QMdiSubWindow *sub)
{
    m_sub = sub;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(windowTitle());
    // Without an icon of its own the window shows the program's, which the frame finds by itself:
    // setting it again would go through every control of the window.
    if (testAttribute(Qt::WA_SetWindowIcon))
        sub->setWindowIcon(windowIcon());
}

void Form::showForm()
{
    if (m_closing)
        return;
    // A window opens inside the desktop; once open, it stays where the user puts it.
    if (!frame()->isVisible())
        keepInside();
    if (m_sub) {
        m_sub->setWindowTitle(windowTitle());
        m_sub->show();
        show();
        if (QMdiArea *area = m_sub->mdiArea())
            area->setActiveSubWindow(m_sub);
        m_sub->raise();
    } else {
        show();
        raise();
        activateWindow();
    }
}

int Form::showModal()
{
    const ModalWait wait;
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

bool Form::unloadForm()
{
    // A window closed under a wait stays closed, whatever its handler does after the wait.
    if (m_closing)
        return true;
    if (m_sub)
        return m_sub->close();
    return close();
}

bool Form::wasClosed(const QWidget *window)
{
    if (!window)
        return true;
    const auto *form = qobject_cast<const Form *>(window);
    return form && form->wasClosed();
}

void Form::moveTwips(int left, int top)
{
    frame()->move(px(left), px(top));
    keepInside();
}

QRect Form::room() const
{
    // The main window fills the screen's available area, so its MDI area lies inside it; a
    // hidden area has no size to go by yet.
    if (m_sub) {
        const QMdiArea *area = m_sub->mdiArea();
        return area && area->isVisible() ? area->viewport()->rect() : QRect();
    }
    QScreen *screen = this->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void Form::keepInside()
{
    const QRect r = room();
    if (r.isEmpty())
        return;
    QWidget *f = frame();
    QRect g = f->frameGeometry();
    if (g.width() > r.width() || g.height() > r.height()) {
        // The title bar and borders around the form stay as they are.
        const QSize edges = g.size() - size();
        const QSize client = (g.size().boundedTo(r.size()) - edges).expandedTo(minimumSize());
        if (m_sub)
            m_sub->resize(client + edges);
        else
            resize(client);
        g = f->frameGeometry();
    }
    const int x = qMax(r.left(), qMin(g.left(), r.right() + 1 - g.width()));
    const int y = qMax(r.top(), qMin(g.top(), r.bottom() + 1 - g.height()));
    if (x != g.left() || y != g.top())
        f->move(x, y);
}

QRect Form::geometryTwips() const
{
    const QRect g = frame()->geometry();
    return QRect(tw(g.x()), tw(g.y()), tw(g.width()), tw(g.height()));
}

void Form::setClientSizeTwips(int width, int height, bool fixed)
{
    if (fixed)
        setFixedSize(px(width), px(height));
    else
        resize(px(width), px(height));
    if (m_sub)
        m_sub->adjustSize();
}

Qt::WindowFlags Form::frameFlags() const
{
    if (!m_fixedFrame)
        return {};
    return Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

void Form::setFixedFrame()
{
    m_fixedFrame = true;
    if (!m_sub || m_sub->windowFlags() == frameFlags())
        return;
    m_sub->setWindowFlags(frameFlags());
    m_sub->adjustSize();
}

void Form::placeFromMain(int dx, int dy)
{
    const QRect main = mainTwips();
    moveTwips(main.left() + dx, main.top() + dy);
}

QRect Form::mainTwips()
{
    QMainWindow *main = Forms::mainWindow();
    if (!main)
        return QRect();
    const QRect g = main->frameGeometry();
    return QRect(tw(g.x()), tw(g.y()), tw(g.width()), tw(g.height()));
}

namespace {
// A control may carry several handlers (a word list and the window's own step); they run in the
// order they were given.
void chain(QHash<QObject *, std::function<void()>> &table, QWidget *control,
           std::function<void()> handler)
{
    auto it = table.find(control);
    if (it == table.end()) {
        table.insert(control, std::move(handler));
        return;
    }
    it.value() = [first = std::move(it.value()), then = std::move(handler)] {
        first();
        then();
    };
}
} // namespace

void Form::whenFocused(QWidget *control, std::function<void()> handler)
{
    if (!m_focusIn.contains(control) && !m_focusOut.contains(control))
        connect(control, &QObject::destroyed, this, &Form::forgetControl);
    chain(m_focusIn, control, std::move(handler));
    control->installEventFilter(this);
}

void Form::whenLeft(QWidget *control, std::function<void()> handler)
{
    if (!m_focusIn.contains(control) && !m_focusOut.contains(control))
        connect(control, &QObject::destroyed, this, &Form::forgetControl);
    chain(m_focusOut, control, std::move(handler));
    control->installEventFilter(this);
}

// A later control may be made at the same address: it must not inherit the handlers.
void Form::forgetControl(QObject *control)
{
    m_focusIn.remove(control);
    m_focusOut.remove(control);
}

void Form::activated()
{
    if ((m_families & ShowActiveWindow) && activationHook())
        activationHook()(windowTitle());
    Form_Activate();
}

bool Form::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && !m_sub)
        activated();
    if (e->type() == QEvent::ChildAdded && m_childrenWatched)
        watch(static_cast<QChildEvent *>(e)->child());
    return QDialog::event(e);
}

void Form::watchChildren()
{
    if (m_childrenWatched)
        return;
    m_childrenWatched = true;
    // Key preview: every control's keys pass the form first, those of controls made later too
    // (the completion drop-down, tabs and grid editors filled at run time).
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

void Form::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    // Installing again moves the filter to the front; it is never doubled.
    object->installEventFilter(this);
    for (QWidget *w : object->findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool Form::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
        if (m_childrenWatched)
            watch(static_cast<QChildEvent *>(e)->child());
        break;
    case QEvent::KeyPress:
        if (m_families & ResetIdleOnKeyPress)
            reportActivity();
        break;
    case QEvent::FocusIn: {
        auto it = m_focusIn.constFind(watched);
        if (it != m_focusIn.constEnd()) {
            auto handler = it.value();
            handler();
        }
        break;
    }
    case QEvent::FocusOut: {
        auto *fe = static_cast<QFocusEvent *>(e);
        // A pop-up menu or a switch of window is not leaving the box.
        if (fe->reason() == Qt::PopupFocusReason || fe->reason() == Qt::ActiveWindowFocusReason)
            break;
        auto it = m_focusOut.constFind(watched);
        if (it != m_focusOut.constEnd()) {
            auto handler = it.value();
            handler();
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, e);
}

void Form::closeEvent(QCloseEvent *e)
{
    if (m_closing) {
        e->accept();
        return;
    }
    if (Form_QueryUnload()) {
        e->ignore();
        return;
    }
    m_closing = true;
    Form_Unload();
    Forms::forget(this);
    emit unloaded();
    e->accept();
    if (ModalWait::active())
        Forms::keepUntilWaitsEnd(this);
}

void Form::keyPressEvent(QKeyEvent *e)
{
    // Enter presses the window's default button; Esc does nothing unless the window says so.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == 0) {
        for (QPushButton *b : findChildren<QPushButton *>()) {
            if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                b->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(e);
}

void Form::mouseMoveEvent(QMouseEvent *e)
{
    if (m_families & ResetIdleOnMouseMove)
        reportActivity();
    QDialog::mouseMoveEvent(e);
}

void Form::showEvent(QShowEvent *e)
{
    watchChildren();
    QDialog::showEvent(e);
}

} // namespace platform

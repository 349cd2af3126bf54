#include "platform/forms.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <utility>

namespace platform {
namespace {
struct Registry
{
    QHash<std::type_index, QPointer<Form>> forms;
    QPointer<QMainWindow> main;
    QPointer<QMdiArea> area;
    int waits = 0;
    // The frames of the windows closed during a wait.
    QList<QPointer<QWidget>> kept;
};
Registry &reg()
{
    static Registry r;
    return r;
}
} // namespace

void Forms::setMainWindow(QMainWindow *main, QMdiArea *area)
{
    reg().main = main;
    reg().area = area;
    if (area) {
        // A child larger than the area (a big form on a scaled desktop) is reached by scrolling.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QObject::connect(area, &QMdiArea::subWindowActivated, area, [](QMdiSubWindow *sub) {
            if (!sub)
                return;
            if (auto *f = qobject_cast<Form *>(sub->widget()))
                f->activated();
        });
    }
}

QMainWindow *Forms::mainWindow()
{
    return reg().main;
}
QMdiArea *Forms::mdiArea()
{
    return reg().area;
}

void Forms::adopt(std::type_index type, Form *form)
{
    reg().forms.insert(type, form);
    if (form->kind() == Form::Kind::Child && reg().area) {
        // The frame works out its size many times as the window goes in, eliding its caption
        // each time: the caption is given once the window is in.
        const QString caption = form->windowTitle();
        form->setWindowTitle(QString());
        QMdiSubWindow *sub = reg().area->addSubWindow(form, form->frameFlags());
        form->setWindowTitle(caption);
        form->attachSubWindow(sub);
        sub->hide();
    }
    form->runLoad();
}

Form *Forms::find(std::type_index type)
{
    auto it = reg().forms.constFind(type);
    if (it == reg().forms.constEnd())
        return nullptr;
    Form *f = it.value();
    if (!f || f->m_closing)
        return nullptr;
    return f;
}

void Forms::forget(Form *form)
{
    auto &forms = reg().forms;
    for (auto it = forms.begin(); it != forms.end();) {
        if (it.value() == form || it.value().isNull())
            it = forms.erase(it);
        else
            ++it;
    }
}

void Forms::keepUntilWaitsEnd(Form *form)
{
    // Qt would delete the window when the wait's own event loop next runs, under the handler.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    if (form->m_sub)
        form->m_sub->setAttribute(Qt::WA_DeleteOnClose, false);
    reg().kept.append(form->frame());
}

ModalWait::ModalWait()
{
    ++reg().waits;
}

ModalWait::~ModalWait()
{
    if (--reg().waits > 0)
        return;
    // Posted from the handler that waited, the deletion comes once it has returned to the loop.
    const auto kept = std::exchange(reg().kept, {});
    for (const QPointer<QWidget> &frame : kept)
        if (frame)
            frame->deleteLater();
}

bool ModalWait::active()
{
    return reg().waits > 0;
}

void runPendingEvents()
{
    const ModalWait wait;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QList<Form *> Forms::all()
{
    QList<Form *> out;
    for (const auto &f : std::as_const(reg().forms))
        if (f && !f->m_closing)
            out.append(f);
    return out;
}

void Forms::unloadAll()
{
    const auto forms = reg().forms;
    reg().forms.clear();
    for (const auto &f : forms) {
        if (!f)
            continue;
        f->m_closing = true;
        if (f->m_sub)
            delete f->m_sub.data();
        else
            delete f.data();
    }
}

} // namespace platform

/*
 * Opens files and folders through Qt's dialogs unless a test has started a script, in which case
 * each dialog records its caption, runs the hook and returns the next queued path. One Script
 * holds that state for every dialog function. start resets and activates it, and stop resets it.
 */
#include "platform/filedialogs.h"

#include "platform/forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QQueue>
#include <utility>

namespace platform {
namespace {
struct Script
{
    bool active = false;
    QQueue<QString> answers;
    QStringList asked;
    std::function<void(const QString &)> hook;
};
Script &script()
{
    static Script s;
    return s;
}
// Returns true with *answer set while a script runs. The caption is recorded before the hook runs,
// so the hook sees it in asked(). An empty queue answers as Cancel.
bool scripted(const QString &caption, QString *answer)
{
    Script &s = script();
    if (!s.active)
        return false;
    s.asked.append(caption);
    if (s.hook)
        s.hook(caption);
    *answer = s.answers.isEmpty() ? QString() : s.answers.dequeue();
    return true;
}
} // namespace

QString openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    const ModalWait wait;
    QString a;
    if (scripted(caption, &a))
        return a;
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, dir, filter);
}

QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
                     bool confirmOverwrite)
{
    const ModalWait wait;
    QString a;
    if (scripted(caption, &a))
        return a;
    // Empty options keep Qt's own overwrite prompt.
    const QFileDialog::Options options =
        confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, dir, filter, nullptr,
                                        options);
}

QString existingDirectory(const QString &caption, const QString &dir)
{
    const ModalWait wait;
    QString a;
    if (scripted(caption, &a))
        return a;
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, dir);
}

// For example, "Images|*.png;*.jpg" gives "Images (*.png *.jpg *.PNG *.JPG)". Text without '|'
// comes back unchanged, and sections after the second are ignored.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return filter;
    QStringList patterns = parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &p : parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns.append(p.toUpper());
    return parts[0] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

namespace filedialogscript {
void start()
{
    // A fresh Script drops answers, captions and hook left by an earlier test.
    script() = Script();
    script().active = true;
}
void stop()
{
    script() = Script();
}
void answer(const QString &path)
{
    script().answers.enqueue(path);
}
const QStringList &asked()
{
    return script().asked;
}
void onShow(std::function<void(const QString &caption)> hook)
{
    script().hook = std::move(hook);
}
} // namespace filedialogscript

} // namespace platform

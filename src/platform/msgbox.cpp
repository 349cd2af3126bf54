/*
 * Shows modal message boxes, or, while a script is active, shows none and returns queued answers
 * instead. The script is one function-local static shared by msgBox and every msgboxscript
 * function. start() and stop() both replace it with a fresh Script, so queued answers, records and
 * hook never outlive one scripted run. fitForMessage turns outside text into one bounded line
 * before it goes into a box.
 */
#include "platform/msgbox.h"

#include "platform/forms.h"
#include "platform/program.h"

#include <QApplication>
#include <QQueue>

namespace platform {
namespace {
// Script state for tests: answers are taken first in, first out; shown keeps each box in call
// order.
struct Script
{
    bool active = false;
    QQueue<QMessageBox::StandardButton> answers;
    QList<ShownBox> shown;
    std::function<void(const ShownBox &)> hook;
};
Script &script()
{
    // Built on first use and kept for the life of the program.
    static Script s;
    return s;
}

QMessageBox::StandardButton defaultAnswer(QMessageBox::StandardButtons buttons)
{
    // Ok, then Yes, then the set flag with the lowest value. Example: Save|Discard has neither Ok
    // nor Yes, so Save, the lower flag, is returned. No flags at all gives Ok.
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes})
        if (buttons & b)
            return b;
    for (int bit = 0; bit < 32; ++bit) {
        auto b = QMessageBox::StandardButton(1u << bit);
        if (buttons & b)
            return b;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Critical:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

QMessageBox::StandardButton msgBox(const QString &text, QMessageBox::StandardButtons buttons,
                                   Icon icon, const QString &title)
{
    const ModalWait wait;
    const QString caption = title.isEmpty() ? appTitle() : title;
    Script &s = script();
    // The box is recorded and the hook run before an answer is dequeued, so a hook that queues an
    // answer decides this very box.
    if (s.active) {
        ShownBox box{text, caption, buttons, icon};
        s.shown.append(box);
        if (s.hook)
            s.hook(box);
        if (!s.answers.isEmpty())
            return s.answers.dequeue();
        return defaultAnswer(buttons);
    }
    QMessageBox box(toQt(icon), caption, text, buttons, QApplication::activeWindow());
    // Plain text always: messages may carry names typed by users.
    box.setTextFormat(Qt::PlainText);
    const int result = box.exec();
    // Without Cancel among the buttons, the exec result is cast unchanged, which can be NoButton
    // (0).
    if (box.clickedButton() == nullptr || result == 0) {
        // Esc or the close box: the escape button's answer, Cancel when there is one.
        if (buttons & QMessageBox::Cancel)
            return QMessageBox::Cancel;
    }
    return QMessageBox::StandardButton(result);
}

namespace msgboxscript {
void start()
{
    // Replacing the whole struct drops the answers, records and hook of any earlier run before
    // scripting starts.
    script() = Script();
    script().active = true;
}
void stop()
{
    script() = Script();
}
bool active()
{
    return script().active;
}
void answer(QMessageBox::StandardButton button)
{
    script().answers.enqueue(button);
}
void onShow(std::function<void(const ShownBox &)> hook)
{
    script().hook = std::move(hook);
}
const QList<ShownBox> &shown()
{
    return script().shown;
}
QStringList shownTexts()
{
    QStringList out;
    for (const ShownBox &b : script().shown)
        out.append(b.text);
    return out;
}
void clear()
{
    // Only the records go; queued answers and the hook stay.
    script().shown.clear();
}
} // namespace msgboxscript

// The loop stops once out holds more than most characters, so at most most + 1 are built before
// the cut. Example: most 5 and "abcdefgh" builds "abcdef", cuts to "abcde" and gives "abcde...".
// Text of exactly most characters comes back whole, with no "...".
QString fitForMessage(const QString &text, int most)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), most + 3));
    for (const QChar c : text) {
        if (out.size() > most)
            break;
        const QChar::Category category = c.category();
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\v') || c == QLatin1Char('\f') || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            out += QLatin1Char(' ');
        else if (category == QChar::Other_Control || category == QChar::Other_Format)
            out += QChar(QChar::ReplacementCharacter);
        else
            out += c;
    }
    if (out.size() > most) {
        out.truncate(most);
        // Never half a surrogate pair.
        if (out.back().isHighSurrogate())
            out.chop(1);
        out += QStringLiteral("...");
    }
    return out;
}

} // namespace platform

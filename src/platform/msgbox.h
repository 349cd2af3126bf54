#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

// Message boxes behind a seam: the program shows real boxes, tests script the answers and read
// back every box that was shown.
namespace platform {

enum class Icon { None, Information, Warning, Critical, Question };

struct ShownBox
{
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons;
    Icon icon;
};

// Shows a modal box and returns the button pressed. An empty title means the application title.
QMessageBox::StandardButton msgBox(const QString &text,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                   Icon icon = Icon::None, const QString &title = QString());

// Text from outside (a print server, a printer's name) made fit for a message: tabs and line
// breaks as blanks, other control and direction characters as replacement marks, and cut with
// "..." past `most` characters.
QString fitForMessage(const QString &text, int most);

// Test seam. While scripted, no box is shown: each call takes the next queued answer (or the
// default answer: the first of Ok, Yes, the box's first button) and is recorded.
namespace msgboxscript {
void start();
void stop();
bool active();
void answer(QMessageBox::StandardButton button);
// Runs at each box, before the answer is taken; may queue an answer for it.
void onShow(std::function<void(const ShownBox &)> hook);
const QList<ShownBox> &shown();
// The texts of the boxes shown, in order.
QStringList shownTexts();
void clear();
} // namespace msgboxscript

} // namespace platform

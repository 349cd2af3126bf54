#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

// The small pictures the two record windows show beside their chart sections: a printer for the
// section reports, a capsule for the medication chart.
namespace recordicons {

QPixmap printer();
QPixmap medication();

// A 375 x 375 twips picture label at left, top with its tool tip, which is also its accessible
// name.
QLabel *make(QWidget *parent, const char *name, int left, int top, const QPixmap &picture,
             const QString &tip);

// Runs handler when the left button is released over the label, as a picture's Click.
void whenClicked(QLabel *label, std::function<void()> handler);

} // namespace recordicons

#pragma once

#include "platform/twips.h"

#include <QString>
#include <QWidget>

namespace platform {

// Makes a control as a window's design table lists it: name, left, top, width, height in twips.
template <class T>
T *control(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *c = new T(parent);
    c->setObjectName(QString::fromLatin1(name));
    place(c, left, top, width, height);
    return c;
}

// The same for controls that carry a caption (labels, buttons, check boxes, frames).
template <class T>
T *control(QWidget *parent, const char *name, const QString &caption, int left, int top, int width,
           int height)
{
    auto *c = new T(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    place(c, left, top, width, height);
    return c;
}

// The text of a line box, a plain or rich text box (as plain text) or a combo box; empty for
// anything else.
QString boxText(const QWidget *box);

} // namespace platform

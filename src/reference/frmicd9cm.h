/*
 * Declares the ICD-9-CM viewer. Its const members point at the frmicdviewer widgets under this
 * window's own names. The base is built first, so each pointer is set once in the constructor and
 * never changes.
 */
#pragma once

#include "reference/frmicdviewer.h"

// The ICD-9-CM code book.
class frmicd9cm : public frmicdviewer
{
    Q_OBJECT
public:
    explicit frmicd9cm(QWidget *parent = nullptr);

    QPlainTextEdit *const rtbicd9cm;
    QLineEdit *const txtsearch1;
    QPushButton *const cmdsearch1;
    QPushButton *const cmdicdcopy;
    QPushButton *const cmdicdclose;
    QPushButton *const cmdabouticd9cm;
};

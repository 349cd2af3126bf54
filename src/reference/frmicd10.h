/*
 * Declares the ICD-10 viewer. Its const members point at the frmicdviewer widgets under this
 * window's own names. The base is built first, so each pointer is set once in the constructor and
 * never changes.
 */
#pragma once

#include "reference/frmicdviewer.h"

// The ICD-10 code book.
class frmicd10 : public frmicdviewer
{
    Q_OBJECT
public:
    explicit frmicd10(QWidget *parent = nullptr);

    QPlainTextEdit *const rtbicd10;
    QLineEdit *const txtsearch2;
    QPushButton *const cmdsearch2;
    QPushButton *const cmdicd10copy;
    QPushButton *const cmdicd10close;
    QPushButton *const cmdabouticd10cm;
};

#pragma once

#include <QtGlobal>

// One column of a table built for rich text: its width in twips.
class clsColumn
{
public:
    qint32 xWidth() const { return m_width; }
    void setXWidth(qint32 twips) { m_width = twips; }

private:
    qint32 m_width = 1600;
};

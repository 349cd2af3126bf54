#pragma once

#include <QVariant>

// One cell of a table built for rich text; its contents are empty when made.
class clsCell
{
public:
    QVariant Contents() const { return m_contents; }
    void setContents(const QVariant &contents) { m_contents = contents; }

private:
    QVariant m_contents;
};

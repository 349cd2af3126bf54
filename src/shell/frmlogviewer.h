#pragma once

#include "platform/form.h"

class QStandardItemModel;
class QTableView;

// The audit log in a read-only grid, as it stood when the window opened.
class frmlogviewer : public platform::Form
{
    Q_OBJECT
public:
    explicit frmlogviewer(QWidget *parent = nullptr);

    QTableView *MSFlexGrid1; // the log's rows

protected:
    void Form_Load() override;

private:
    QStandardItemModel *m_rows;
};

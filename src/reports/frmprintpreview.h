#pragma once

#include "platform/form.h"
#include "platform/printers.h"
#include "reports/clsrtftable.h"
#include "reports/reportwriter.h"

#include <QPointer>
#include <memory>

class QPushButton;
class QTextEdit;

// The print preview: one composed report, wrapped as the printed page wraps it, with Print,
// Export and Close.
class frmprintpreview : public platform::Form
{
    Q_OBJECT
public:
    explicit frmprintpreview(QWidget *parent = nullptr);
    ~frmprintpreview() override;

    // The one way to open the preview: unloads an open one, composes the report that the
    // session's strPrintFrom and strPrintWhat ask of the requesting window, and shows it. A
    // composition that fails is reported and nothing is shown (nullptr).
    static frmprintpreview *showFor(QWidget *source);

    QPushButton *Command1; // "Print": prints the report
    QPushButton *cmdpexport;
    QPushButton *Command4; // "Close": closes the preview
    QTextEdit *rtb;
    std::unique_ptr<clsRTFtable> objRTFTable;

public slots:
    void Command1_Click();
    void cmdpexport_Click();
    void Command4_Click();

protected:
    void Form_Load() override;

private:
    bool m_composed = false;
    // The report as composed: what Print writes afresh on a thread of its own.
    ReportScript m_report;
    // The printer the report is laid out for: its paper and reach.
    platform::Printer m_printer;
    static QPointer<QWidget> s_source;
    static platform::Printer s_printer;
};

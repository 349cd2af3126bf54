#pragma once

#include "platform/form.h"
#include "services/shellservices.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class PatientListModel;
class WordRowDelegate;

// "Search Patient": finds patients by number, name or date or lists them all. Its list holds the
// program's selected patient, which the main window's patient items act on.
class frmsearchpatient : public platform::Form
{
    Q_OBJECT
public:
    explicit frmsearchpatient(QWidget *parent = nullptr);

    QGroupBox *frsearch;
    QLineEdit *txtsearchfor;
    QPushButton *cmdgo;
    QPushButton *Command2; // "Show All": lists every patient
    QPushButton *cmdrefersh;
    QLabel *lblsearchby;
    QComboBox *Combo1; // "Search By ": the field searched
    QLabel *lblpatientno;
    QLabel *lblsearchstatus;
    QGroupBox *frpatientlist;
    QListView *lstpatientlist;

    PatientListModel *patients() const { return m_model; }
    // The selected row as the windows take it: its number (0 when none is selected; nothing
    // when the row's stored number is none the windows can open) and the names it shows.
    services::ListedPatient selectedRow() const;
    bool hasSelection() const;
    // How far the list scrolls sideways, in pixels.
    int horizontalExtent() const;

public slots:
    void cmdgo_Click();
    void Command2_Click();
    void cmdrefersh_Click();
    void Combo1_Click();
    void lstpatientlist_DblClick();
    void lstpatientlist_MouseDown(Qt::MouseButton button, const QPoint &globalPos);

protected:
    void Form_Load() override;
    void Form_Unload() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void search(const QString &criterion, const QString &text);
    void showCount();
    // Finds which controls of the "Search For" frame lie on a plain face, and its colour.
    void takeFaceColours();

    PatientListModel *m_model;
    WordRowDelegate *m_delegate;
    // The controls that fill their own place with the colour of the frame's face beneath them.
    QHash<QWidget *, QColor> m_faceColour;
};

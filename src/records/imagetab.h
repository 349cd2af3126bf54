#pragma once

#include "records/imagestore.h"

#include <QString>

class ImageViewer;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class FlexGrid;
}

// The images tab of both patient windows: the viewer with its zoom, Fit and Centered steps, the
// images grid and the texts of the picture shown. Each window makes the controls in its own
// layout and adds its own header, import and save.
class ImageTab
{
public:
    ImageTab() = default;
    virtual ~ImageTab() = default;
    ImageTab(const ImageTab &) = delete;
    ImageTab &operator=(const ImageTab &) = delete;

    QLabel *lblipatientname, *lblimageid, *lblidate, *lblitime, *lblimgidinfo, *lblpicturename,
        *lblresolution;
    ImageViewer *imgmain;
    QLineEdit *txtannotation;
    QPlainTextEdit *txtdescription, *txtcomment;
    platform::FlexGrid *MSFlexGrid3; // "Image List": the patient's images
    QPushButton *cmdzoomin, *cmdzoomout, *cmdoriginalsize, *cmdfit, *cmdaddnewimage, *cmdsaveimage,
        *cmdcloseimage, *cmdprinti;
    bool imageloaded = false;

    // Zoom, Fit and Centered act only on a loaded picture.
    void cmdzoomin_Click();
    void cmdzoomout_Click();
    void cmdfit_Click();
    void cmdoriginalsize_Click();
    // Shows the stored picture of the grid's current row, from the top-left corner; its Save is
    // off.
    void MSFlexGrid3_Click();

protected:
    // Connects the viewer's buttons and the grid to the handlers above; notLoaded is the
    // window's warning when a step is asked for without a picture.
    void wireImageTab(QObject *form, const QString &notLoaded);
    // A stored image was chosen in the grid, after its Save went off.
    virtual void storedImageChosen() {}
    // Save's first step: without an annotation the user is told and the annotation box takes the
    // focus (false); else row takes the header's patient name and the three texts.
    bool textsToRow(patientstore::ImageRow &row) const;
    // A saved image in row gridRow of the grid: the header's number, date and time, the row's
    // texts, the file written and the image's number.
    void showSavedRow(int gridRow, const patientstore::ImageRow &row, const QString &path);
    // Offers a saved image's three texts to the image word table and the session's list; a failing
    // word table is reported and the list still learns them.
    static void offerImageWords(const patientstore::ImageRow &row);

private:
    // Shows the picture of a row of the images grid (its file in column 7) with its annotation,
    // description, comment and number (columns 4, 5, 6 and 8). A file that cannot be read is
    // reported and the viewer and texts stay as they were; false then.
    bool showRow(int row);
    // One of the viewer's steps on a loaded picture, then its painted size; without a picture
    // the user is told m_notLoaded instead.
    void step(void (ImageViewer::*action)());

    QString m_notLoaded;
};

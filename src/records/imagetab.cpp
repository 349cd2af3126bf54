/*
 * Wires the images tab's viewer buttons and grid to their handlers and holds the steps the patient
 * windows share for Save and for choosing a stored image. A grid click turns Save off, tells the
 * window through storedImageChosen, then shows that row's picture and texts, and marks the picture
 * loaded only when its file could be read. Zoom, Fit and Centered all pass through step, which
 * refuses them until imageloaded is set. textsToRow, showSavedRow and offerImageWords are the
 * pieces a window's own Save uses: the texts are checked and taken, the grid row is written and
 * the words are offered.
 */
#include "records/imagetab.h"

#include "platform/flexgrid.h"
#include "platform/msgbox.h"
#include "records/imageviewer.h"
#include "services/auocomplete.h"
#include "services/clsautocomplete.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"
#include "services/session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void ImageTab::wireImageTab(QObject *form, const QString &notLoaded)
{
    m_notLoaded = notLoaded;
    QObject::connect(cmdzoomin, &QPushButton::clicked, form, [this] { cmdzoomin_Click(); });
    QObject::connect(cmdzoomout, &QPushButton::clicked, form, [this] { cmdzoomout_Click(); });
    QObject::connect(cmdfit, &QPushButton::clicked, form, [this] { cmdfit_Click(); });
    QObject::connect(cmdoriginalsize, &QPushButton::clicked, form,
                     [this] { cmdoriginalsize_Click(); });
    // The clicked cell's row and column are not passed on; the handler reads the grid's current
    // row instead.
    QObject::connect(MSFlexGrid3, &QTableWidget::cellClicked, form,
                     [this] { MSFlexGrid3_Click(); });
}

bool ImageTab::textsToRow(patientstore::ImageRow &row) const
{
    // Only the annotation is checked, so the description and the comment may be empty.
    if (txtannotation->text().isEmpty()) {
        platform::msgBox(QStringLiteral("Annotation is required field"));
        txtannotation->setFocus();
        return false;
    }
    row.patientname = lblipatientname->text();
    row.annotation = txtannotation->text();
    row.description = txtdescription->toPlainText();
    row.comment = txtcomment->toPlainText();
    return true;
}

void ImageTab::showSavedRow(int gridRow, const patientstore::ImageRow &row, const QString &path)
{
    // The cells follow the grid's columns 0 to 8. The file path lands in column 7 and the number
    // in column 8, which is where showRow reads them back.
    const QString cells[] = {row.patientname,
                             lblimageid->text(),
                             lblidate->text(),
                             lblitime->text(),
                             row.annotation,
                             row.description,
                             row.comment,
                             path,
                             QString::number(row.imageno)};
    for (int c = 0; c < 9; ++c)
        MSFlexGrid3->setTextMatrix(gridRow, c, cells[c]);
}

void ImageTab::offerImageWords(const patientstore::ImageRow &row)
{
    const QStringList words = {row.annotation, row.description, row.comment};
    mainmodule::reported([&] { Auocomplete::AddImageWords(words); });
    // Without a session list, only the word table learns the words.
    if (clsAutoComplete *list = session().AcImages.get())
        for (const QString &w : words)
            list->AddItem(w);
}

void ImageTab::cmdzoomin_Click()
{
    step(&ImageViewer::zoomIn);
}

void ImageTab::cmdzoomout_Click()
{
    step(&ImageViewer::zoomOut);
}

void ImageTab::cmdfit_Click()
{
    step(&ImageViewer::fit);
}

void ImageTab::cmdoriginalsize_Click()
{
    step(&ImageViewer::centered);
}

void ImageTab::MSFlexGrid3_Click()
{
    const int r = MSFlexGrid3->Row();
    // Row 0 is the fixed header. A current row below 1 or past the last row does nothing and
    // leaves Save as it was.
    if (r < 1 || r >= MSFlexGrid3->Rows())
        return;
    // Save goes off before the picture is read and stays off if the read fails. imageloaded is
    // only ever set here, never cleared, so an earlier loaded state remains.
    cmdsaveimage->setEnabled(false);
    storedImageChosen();
    if (showRow(r))
        imageloaded = true;
}
bool ImageTab::showRow(int row)
{
    imgmain->imageleft = 0;
    imgmain->imagetop = 0;
    const QString file = picturestore::resolve(MSFlexGrid3->TextMatrix(row, 7));
    // An empty resolved path skips the read and is reported like a file that cannot be read.
    const QImage picture = file.isEmpty() ? QImage() : picturestore::read(file);
    if (picture.isNull()) {
        mainmodule::ReportError(RuntimeError(
            err::FileNotFound, QStringLiteral("no picture at ") + MSFlexGrid3->TextMatrix(row, 7)));
        return false;
    }
    imgmain->showPicture(picture);
    txtannotation->setText(MSFlexGrid3->TextMatrix(row, 4));
    txtdescription->setPlainText(MSFlexGrid3->TextMatrix(row, 5));
    txtcomment->setPlainText(MSFlexGrid3->TextMatrix(row, 6));
    lblimgidinfo->setText(MSFlexGrid3->TextMatrix(row, 8));
    return true;
}

// Passing the viewer's method lets the four buttons share the loaded check and the refresh of the
// size label.
void ImageTab::step(void (ImageViewer::*action)())
{
    if (!imageloaded) {
        platform::msgBox(m_notLoaded, QMessageBox::Ok, platform::Icon::Warning);
        return;
    }
    (imgmain->*action)();
    lblresolution->setText(imgmain->sizeText());
}

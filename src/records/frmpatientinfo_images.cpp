/*
 * Builds and runs the images tab of the patient window: a header, three text boxes for an image's
 * annotation, description and comment, a picture viewer with zoom buttons, a property box and the
 * patient's image grid. bindImageGrid fills the grid for the session's current patient, and
 * imagesTabShown then shows the first stored image and sets imagecounter one past the last row's
 * image number. Add New imports a picture and unlocks the texts, Edit unlocks the texts of the
 * shown image, and Save either rewrites that image or stores a new one, then updates the grid row
 * in place. m_imageImported and the texts' modified flags decide whether a tab switch keeps the
 * work.
 */
#include "records/frmpatientinfo.h"

#include "platform/controls.h"
#include "platform/dates.h"
#include "platform/filedialogs.h"
#include "platform/flexgrid.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/imagestore.h"
#include "records/imageviewer.h"
#include "records/patientprocedures.h"
#include "records/patientsearch.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"
#include "services/session.h"
#include "services/shellservices.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

using platform::control;
using platform::msgBox;

namespace {
// Passed through platform::qtFilter before it reaches the open dialog.
const QString ImageFilter = QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,)|*.jpg;*.gif;*.tif;*.bmp");

QLabel *caption(QWidget *parent, const char *name, const char *text, int top, QWidget *buddy)
{
    auto *l = control<QLabel>(parent, name, QString::fromLatin1(text), 120, top, 2415, 255);
    l->setBuddy(buddy);
    return l;
}

QPlainTextEdit *textBox(QWidget *parent, const char *name, int top, int height)
{
    auto *box = control<QPlainTextEdit>(parent, name, 120, top, 2415, height);
    box->setTabChangesFocus(true);
    return box;
}

double numberIn(const QString &text)
{
    // Only the leading number of the text counts; text without one yields 0, which imagesTabShown
    // relies on for the header row.
    return patientsearch::leadingNumber(text).toDouble();
}

QString shownPath(const QString &path)
{
    // Paths are stored with forward slashes and shown with the platform's separators.
    return QDir::toNativeSeparators(path);
}
} // namespace

void frmpatientinfo::buildImagesTab(QWidget *page)
{
    const auto header = [page](const char *frameName, const char *title, const char *name,
                               int left) {
        auto *frame =
            control<QGroupBox>(page, frameName, QString::fromLatin1(title), left, 600, 3255, 615);
        auto *value = control<QLabel>(frame, name, 120, 270, 3015, 285);
        value->setTextFormat(Qt::PlainText);
        // A screen reader reads the value, as on the other tabs; its frame names it.
        value->setAccessibleDescription(QString::fromLatin1(title));
        return value;
    };
    lblipatientname = header("fraIPatientName", "Patient Name", "lblipatientname", 120);
    lblimageid = header("fraImageID", "Image ID", "lblimageid", 3480);
    lblidate = header("fraIDate", "Date", "lblidate", 6840);
    lblitime = header("fraITime", "Time", "lblitime", 10200);

    // The texts frame has no title; each box is named by the caption label set as its buddy.
    auto *texts = control<QGroupBox>(page, "fraImageTexts", QString(), 120, 1200, 2655, 8415);
    txtannotation = control<QLineEdit>(texts, "txtannotation", 120, 480, 2415, 375);
    txtdescription = textBox(texts, "txtdescription", 1200, 3015);
    txtcomment = textBox(texts, "txtcomment", 4560, 3135);
    caption(texts, "lblannotation", "Annotation :", 240, txtannotation);
    caption(texts, "lbldescription", "Description :", 960, txtdescription);
    caption(texts, "lblcomment", "Comment :", 4320, txtcomment);
    Command5 =
        control<QPushButton>(texts, "Command5", QStringLiteral("&Edit"), 120, 7800, 2415, 495);

    auto *buttons = control<QGroupBox>(page, "fraViewerButtons", QString(), 2880, 1320, 4575, 855);
    const auto viewerButton = [buttons](const char *name, const char *text, int n) {
        // Four equal buttons: "Zoom Out" is cut in the narrower ones.
        return control<QPushButton>(buttons, name, QString::fromLatin1(text), 120 + n * 1095, 240,
                                    1035, 495);
    };
    cmdzoomin = viewerButton("cmdzoomin", "Zoom &In", 0);
    cmdzoomout = viewerButton("cmdzoomout", "Zoom &Out", 1);
    cmdoriginalsize = viewerButton("cmdoriginalsize", "Centere&d", 2);
    cmdfit = viewerButton("cmdfit", "&Fit", 3);

    // The file's path has a line of its own: on one line with the others it is cut off.
    auto *props = control<QGroupBox>(page, "fraImageProperties", QStringLiteral("Image properties"),
                                     7560, 1320, 5895, 900);
    lblimgidinfo = control<QLabel>(props, "lblimgidinfo", 120, 300, 2700, 255);
    lblresolution = control<QLabel>(props, "lblresolution", 2940, 300, 2835, 255);
    lblpicturename = control<QLabel>(props, "lblpicturename", 120, 570, 5655, 255);
    // Each reads as its value; what the value is goes in the description.
    lblimgidinfo->setAccessibleDescription(QStringLiteral("Image number"));
    lblpicturename->setAccessibleDescription(QStringLiteral("Picture file"));
    lblresolution->setAccessibleDescription(QStringLiteral("Size in pixels"));
    for (QLabel *l : {lblimgidinfo, lblpicturename, lblresolution})
        l->setTextFormat(Qt::PlainText);

    imgmain = control<ImageViewer>(page, "imgmain", 2880, 2280, 7935, 7335);
    imgmain->setAccessibleName(QStringLiteral("Image viewer"));
    MSFlexGrid3 = control<platform::FlexGrid>(page, "MSFlexGrid3", 10920, 2520, 2535, 4575);
    MSFlexGrid3->setAccessibleName(QStringLiteral("Image List"));
    MSFlexGrid3->setFitColumns();
    MSFlexGrid3->setFixedCols(0);
    MSFlexGrid3->setFixedRows(1);
    const auto button = [page](const char *name, const char *text, int top) {
        return control<QPushButton>(page, name, QString::fromLatin1(text), 10920, top, 2535, 495);
    };
    cmdaddnewimage = button("cmdaddnewimage", "Add &New", 7200);
    cmdsaveimage = button("cmdsaveimage", "&Save", 7800);
    cmdprinti = button("cmdprinti", "&Print", 8400);
    cmdcloseimage = button("cmdcloseimage", "&Close", 9000);

    // Nothing to save and nothing to edit before an import or Edit.
    cmdsaveimage->setEnabled(false);
    // The texts start locked; only an import or Edit unlocks them.
    setImageTextsLocked(true);

    connect(cmdaddnewimage, &QPushButton::clicked, this, &frmpatientinfo::cmdaddnewimage_Click);
    connect(cmdsaveimage, &QPushButton::clicked, this, &frmpatientinfo::cmdsaveimage_Click);
    connect(cmdprinti, &QPushButton::clicked, this, &frmpatientinfo::cmdprinti_Click);
    connect(cmdcloseimage, &QPushButton::clicked, this, &frmpatientinfo::cmdcloseimage_Click);
    connect(Command5, &QPushButton::clicked, this, &frmpatientinfo::Command5_Click);
    // The viewer, grid and zoom handlers are connected by ImageTab; the text is what it shows when
    // no picture is present.
    wireImageTab(this, QStringLiteral("No image available"));
}

void frmpatientinfo::setImageTextsLocked(bool locked)
{
    txtannotation->setReadOnly(locked);
    txtdescription->setReadOnly(locked);
    txtcomment->setReadOnly(locked);
}

// An import counts as pending even before any text is typed; otherwise locked texts mean nothing
// is pending, and unlocked ones count only when one of them was modified since last set.
bool frmpatientinfo::imageWorkPending() const
{
    if (m_imageImported)
        return true;
    if (txtannotation->isReadOnly())
        return false;
    return txtannotation->isModified() || txtdescription->document()->isModified() ||
           txtcomment->document()->isModified();
}

void frmpatientinfo::bindImageGrid()
{
    mainmodule::reported([this] {
        const QStringList columns = patientstore::imageColumns();
        QVector<db::Row> rows = patientstore::patientImages(session().CurrentPatientID);
        // Dates and times as the user reads them, like the rows a Save appends.
        for (db::Row &r : rows) {
            // Column 2 holds an ISO date and column 3 an hours:minutes:seconds time; a value that
            // does not parse is left as stored.
            const QDate date = QDate::fromString(r[2].toString(), Qt::ISODate);
            const QTime time = QTime::fromString(r[3].toString(), QStringLiteral("HH:mm:ss"));
            if (date.isValid())
                r[2] = platform::shortDate(date);
            if (time.isValid())
                r[3] = platform::longTime(time);
        }
        MSFlexGrid3->showResult(columns, rows);
    });
}

void frmpatientinfo::fillImageHeader()
{
    m_imageOpened = platform::now();
    lblipatientname->setText(txtfirstname->text() + QLatin1Char(' ') + txtmiddlename->text() +
                             QLatin1Char(' ') + txtlastname->text());
    lblimageid->setText(txtpatientid->text());
    lblidate->setText(platform::shortDate(m_imageOpened.date()));
    lblitime->setText(platform::longTime(m_imageOpened.time()));
}

// Runs each time the images tab becomes current and shows the first stored image, grid row 1,
// unless imported or edited work is pending.
void frmpatientinfo::imagesTabShown()
{
    if (imageWorkPending()) {
        // The work stays as it is; only the patient may have been renamed meanwhile.
        lblipatientname->setText(txtfirstname->text() + QLatin1Char(' ') + txtmiddlename->text() +
                                 QLatin1Char(' ') + txtlastname->text());
        lblimageid->setText(txtpatientid->text());
        return;
    }
    cmdsaveimage->setEnabled(false);
    // With only the header row, last is 0 and its column 8 reads "imageno", giving 0 + 1 = 1; with
    // image numbers up to 3 in the last row the next image gets 4.
    const int last = MSFlexGrid3->Rows() - 1;
    if (last >= 0 && MSFlexGrid3->Cols() > 8) {
        MSFlexGrid3->setCurrentCell(last, 8);
        // The header row's "imageno" reads as 0: a patient without images starts at 1.
        imagecounter = numberIn(MSFlexGrid3->TextMatrix(last, 8)) + 1;
    } else {
        imagecounter = 1;
    }
    fillImageHeader();
    // Fewer than two rows or nine columns means no image row to show; the header and counter are
    // already set, so Add New still works.
    if (MSFlexGrid3->Rows() < 2 || MSFlexGrid3->Cols() < 9) {
        imageloaded = false;
        mainmodule::ReportError(
            RuntimeError(err::InvalidRow, QStringLiteral("the images grid has no image row")));
        return;
    }
    // Column 7 holds the stored picture path; columns 4 to 6 hold the annotation, description and
    // comment, and column 8 the image number.
    MSFlexGrid3->setCurrentCell(1, 7);
    // The viewer's offsets are reset so the first image is not shown at a previous image's scroll
    // position.
    imgmain->imageleft = 0;
    imgmain->imagetop = 0;
    const QString stored = MSFlexGrid3->TextMatrix(1, 7);
    const QString file = picturestore::resolve(stored);
    // An empty resolved path skips the read and goes straight to the missing-picture report.
    const QImage picture = file.isEmpty() ? QImage() : picturestore::read(file);
    if (picture.isNull()) {
        imageloaded = false;
        mainmodule::ReportError(
            RuntimeError(err::FileNotFound, QStringLiteral("no picture at ") + stored));
        return;
    }
    // The texts are filled only after the picture loads; on failure they keep their previous
    // contents.
    imgmain->showPicture(picture);
    imageloaded = true;
    lblpicturename->setText(shownPath(stored));
    lblpicturename->setToolTip(lblpicturename->text());
    lblimgidinfo->setText(MSFlexGrid3->TextMatrix(1, 8));
    lblresolution->setText(imgmain->sizeText());
    txtannotation->setText(MSFlexGrid3->TextMatrix(1, 4));
    txtdescription->setPlainText(MSFlexGrid3->TextMatrix(1, 5));
    txtcomment->setPlainText(MSFlexGrid3->TextMatrix(1, 6));
    MSFlexGrid3->setCurrentCell(1, 8);
}

void frmpatientinfo::cmdaddnewimage_Click()
{
    const QString file = platform::openFileName(QStringLiteral("select an image to add"), QString(),
                                                platform::qtFilter(ImageFilter));
    if (file.isEmpty())
        return; // Cancel changes nothing
    const QImage picture = picturestore::read(file);
    if (picture.isNull()) {
        // Nothing changes: the viewer, the texts and a pending import stay as they were.
        msgBox(QStringLiteral("The picture could not be opened."), QMessageBox::Ok,
               platform::Icon::Warning);
        return;
    }
    // Unlocking before filling lets the cleared texts be typed into; clearing them resets their
    // modified flags.
    setImageTextsLocked(false);
    imgmain->showPicture(picture);
    txtannotation->clear();
    txtdescription->setPlainText(QString());
    txtcomment->setPlainText(QString());
    cmdsaveimage->setEnabled(true);
    lblresolution->setText(imgmain->sizeText());
    lblpicturename->setText(shownPath(QFileInfo(file).absoluteFilePath()));
    lblpicturename->setToolTip(lblpicturename->text());
    imageloaded = true;
    m_imageImported = true;
}

void frmpatientinfo::storedImageChosen()
{
    // Choosing a stored image in the grid replaces the imported picture, so the import no longer
    // counts as pending.
    m_imageImported = false; // its Save is off now
}

void frmpatientinfo::Command5_Click()
{
    // Edit unlocks the texts of whichever image is shown; Save then decides between rewrite and
    // add.
    setImageTextsLocked(false);
    imageeditmode = true;
}

void frmpatientinfo::cmdsaveimage_Click()
{
    patientstore::ImageRow row;
    // textsToRow fills the row's texts and returns false to abort the save, leaving everything as
    // it was.
    if (!textsToRow(row))
        return;
    // The image id is the patient number read from the header label, which fillImageHeader took
    // from the general tab.
    row.imageId = qint64(numberIn(lblimageid->text()));
    row.taken = m_imageOpened;
    const QImage &picture = imgmain->loadedpicture();
    // Edit mode rewrites the image shown; with none of that number the image is added.
    const bool editing = imageeditmode && !lblimgidinfo->text().isEmpty();
    bool added = true;
    QString path;
    const bool saved = mainmodule::reported([&] {
        if (editing) {
            row.imageno = qint64(numberIn(lblimgidinfo->text()));
            // When no stored image has that number, rewriteImage returns nothing and the save
            // falls through to adding a new image.
            if (const auto rewritten = patientstore::rewriteImage(row, picture)) {
                path = *rewritten;
                added = false;
                return;
            }
        }
        row.imageno = qint64(imagecounter);
        path = patientstore::saveImage(row, picture);
    });
    // reported returns false when the store threw; the error is already reported and the viewer
    // and texts keep the unsaved work.
    if (!saved)
        return;

    int gridRow = -1;
    if (added) {
        gridRow = MSFlexGrid3->appendRow();
    } else {
        // A rewritten image's grid row is the one whose column 1 matches the image id and column 8
        // the image number; without a match the current row is overwritten.
        for (int r = 1; r < MSFlexGrid3->Rows() && gridRow < 0; ++r)
            if (MSFlexGrid3->TextMatrix(r, 1) == lblimageid->text() &&
                numberIn(MSFlexGrid3->TextMatrix(r, 8)) == double(row.imageno))
                gridRow = r;
        if (gridRow < 0)
            gridRow = MSFlexGrid3->Row();
    }
    // showSavedRow writes up to column 8, so the grid is widened to nine columns when it came back
    // narrower.
    if (MSFlexGrid3->Cols() < 9)
        MSFlexGrid3->setCols(9);
    showSavedRow(gridRow, row, path);
    MSFlexGrid3->setCurrentCell(gridRow, 8);

    setImageTextsLocked(true);
    cmdsaveimage->setEnabled(false);
    imgmain->clearView();
    // Only an added image advances the counter; a rewrite keeps the number for the next import.
    if (added)
        imagecounter += 1;
    lblimgidinfo->setText(QString::number(row.imageno));
    // The texts just saved are offered to the completion lists, as an Insert does on the chart
    // tab.
    offerImageWords(row);
    // All pending state is cleared together, so the next switch to this tab reloads the first
    // stored image.
    imageloaded = false;
    imageeditmode = false;
    m_imageImported = false;
    emit services::shell().patientsChanged();
}

void frmpatientinfo::cmdcloseimage_Click()
{
    unloadForm();
}

void frmpatientinfo::cmdprinti_Click()
{
    patientprocedures::RequestReport(this, QStringLiteral("patientinfo"), QStringLiteral("images"));
}

/*
 * Base of the clinic and physician profile windows. The constructor fixes the window size.
 * Form_Load then runs one fixed sequence that calls the subclass's setEditable, readProfile and
 * showProfile. The picture helpers keep the full-size image in m_picture and a stretched copy in
 * m_pictureBox. makePictureBox must therefore run before any setPicture, which uses that box.
 */
#include "reference/profileform.h"

#include "platform/controls.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "reference/limitedtextedit.h"
#include "reference/picturefiles.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"
#include "services/shellservices.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

ProfileForm::ProfileForm(QWidget *parent, const Setup &setup) : Form(parent), m_setup(setup)
{
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setFixedFrame();
    setClientSizeTwips(m_setup.clientWidth, m_setup.clientHeight);
}

void ProfileForm::Form_Load()
{
    setFixedFrame();
    setClientSizeTwips(m_setup.clientWidth, m_setup.clientHeight);
    // The empty picture is read in the window's order (a missing one is reported), but shown only
    // when the stored one is not: scaling a picture that is replaced at once is work for nothing.
    QImage empty;
    // A RuntimeError from the empty picture, readProfile or the stored picture all end in the one
    // report below. No later step runs after it.
    try {
        if (m_setup.load == Setup::Load::PictureFirst) {
            empty = emptyPicture();
            placeAndDismissQuickLaunch();
        } else {
            placeAndDismissQuickLaunch();
            empty = emptyPicture();
        }
        setEditable(false);
        const std::optional<QStringList> row = readProfile();
        // A table with no row shows the empty picture, clears RecordExists and gives the noRecord
        // message. Nothing is reported as an error.
        if (!row) {
            setPicture(empty);
            RecordExists = false;
            platform::msgBox(QString::fromLatin1(m_setup.noRecord), QMessageBox::Ok,
                             platform::Icon::Information);
            return;
        }
        RecordExists = true;
        showProfile(*row);
        // storedPicture throws when the named file cannot be read. The catch then falls back to
        // the empty picture already read.
        setPicture(storedPicture(row->at(m_setup.pictureColumn)));
    } catch (const RuntimeError &e) {
        // When emptyPicture itself threw, empty is null and the picture box is left as it was.
        if (!empty.isNull())
            setPicture(empty);
        mainmodule::ReportError(e);
    }
}

QString ProfileForm::textOf(const QWidget *box)
{
    return platform::boxText(box);
}

// Widgets that are neither kind are left unchanged.
void ProfileForm::setText(QWidget *box, const QString &text)
{
    if (auto *le = qobject_cast<QLineEdit *>(box))
        le->setText(text);
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
        pe->setPlainText(text);
}

QString ProfileForm::photoFilter()
{
    return QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,) (*.jpg *.gif *.tif *.bmp)");
}

QString ProfileForm::photoChangeFilter()
{
    return QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp) (*.jpg *.gif *.tif *.bmp)");
}

QLabel *ProfileForm::makeLabel(const char *caption, QWidget *box, int left, int top, int width,
                               bool bold)
{
    auto *l = new QLabel(QString::fromUtf8(caption), this);
    // Plain text, so a caption is never read as rich text.
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // The buddy lets the caption's mnemonic move focus to the box.
    if (box)
        l->setBuddy(box);
    platform::place(l, left, top, width, 285);
    return l;
}

QLineEdit *ProfileForm::makeLine(const char *name)
{
    auto *b = new QLineEdit(this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QPlainTextEdit *ProfileForm::makeLines(const char *name)
{
    // LimitedTextEdit enforces maxLines only on typed, pasted and committed text. setPlainText
    // from setText is not cut.
    auto *b = new LimitedTextEdit(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMaxLength(m_setup.maxLines);
    b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return b;
}

QPushButton *ProfileForm::makeButton(const char *name, const char *caption, int left, int top,
                                     int width)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // Return in a box then never presses this button.
    b->setAutoDefault(false);
    platform::place(b, left, top, width, 375);
    return b;
}

QLabel *ProfileForm::makePictureBox(const char *name, int left, int top, int width, int height)
{
    m_pictureBox = new QLabel(this);
    m_pictureBox->setObjectName(QString::fromLatin1(name));
    // The label does not scale the pixmap. setPicture scales it once to the box's size at call
    // time, and a later resize of the box does not rescale it.
    m_pictureBox->setScaledContents(false);
    m_pictureBox->setAlignment(Qt::AlignCenter);
    platform::place(m_pictureBox, left, top, width, height);
    return m_pictureBox;
}

void ProfileForm::setPicture(const QImage &image)
{
    // The full-size image is kept apart from the pixmap. Stretching the shown copy with
    // IgnoreAspectRatio never changes what Save writes.
    m_picture = image;
    // A scaled copy for the screen; the full-size picture stays for Save.
    m_pictureBox->setPixmap(image.isNull() ? QPixmap()
                                           : QPixmap::fromImage(image.scaled(
                                                 m_pictureBox->size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation)));
}

QImage ProfileForm::emptyPicture()
{
    // Read from the program folder, not from images/.
    const QImage empty = picturefiles::read(platform::programPath(QStringLiteral("no_image.jpg")));
    if (empty.isNull())
        throw RuntimeError(err::FileNotFound, QStringLiteral("no_image.jpg"));
    return empty;
}

QImage ProfileForm::storedPicture(const QString &storedPath)
{
    const QImage stored = picturefiles::read(picturefiles::resolve(storedPath));
    if (stored.isNull())
        throw RuntimeError(err::FileNotFound, storedPath);
    return stored;
}

void ProfileForm::removePicture()
{
    try {
        setPicture(emptyPicture());
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
}

void ProfileForm::showDefaultPhoto()
{
    // nophoto.jpg is looked for in images/, and the fallback in the program folder. When both are
    // missing, the current picture stays and nothing is reported.
    const QImage photo = picturefiles::read(
        QDir(picturefiles::imagesFolder()).filePath(QStringLiteral("nophoto.jpg")));
    if (!photo.isNull()) {
        setPicture(photo);
        return;
    }
    const QImage empty = picturefiles::read(platform::programPath(QStringLiteral("no_image.jpg")));
    if (!empty.isNull())
        setPicture(empty);
}

void ProfileForm::choosePicture(const QString &title, const QString &filter)
{
    // An empty name means the dialog was cancelled.
    const QString file = platform::openFileName(title, QString(), filter);
    if (file.isEmpty())
        return;
    const QImage chosen = picturefiles::read(file);
    if (!chosen.isNull())
        setPicture(chosen);
}

void ProfileForm::placeAndDismissQuickLaunch()
{
    // The window is placed relative to the main window before the quick-launch signal goes out.
    // Form_Load swaps this step's order with emptyPicture according to Setup::Load.
    placeFromMain(3060, 0);
    // The quick-launch window goes for the rest of the run.
    emit services::shell().profileOpened();
}

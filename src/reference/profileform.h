#pragma once

#include "platform/form.h"

#include <QImage>
#include <QStringList>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// What the clinic and physician profile windows share: the profile's picture (shown stretched in
// its box, the full-size picture kept for Save), RecordExists, a text for any of their boxes, and
// the load.
class ProfileForm : public platform::Form
{
    Q_OBJECT
public:
    // Whether the table held a row when the window loaded, or has held one since its first Save.
    bool RecordExists = false;

    // The picture Save writes.
    const QImage &picture() const { return m_picture; }

    // The text of a one-line or several-line box; setText puts one in (its change rules run).
    static QString textOf(const QWidget *box);
    static void setText(QWidget *box, const QString &text);

    // The dialogs' filters.
    static QString photoFilter();       // Add photo, Add logo
    static QString photoChangeFilter(); // Change photo

protected:
    // What sets the two windows apart.
    struct Setup
    {
        int clientWidth;  // twips
        int clientHeight; // twips
        // The longest text a several-line box takes.
        int maxLines;
        // Whether the load places the window or reads the empty picture first.
        enum class Load { PlaceFirst, PictureFirst } load;
        // The load's message when the table holds no row.
        const char *noRecord;
        // The row's column that names the picture.
        int pictureColumn;
    };
    ProfileForm(QWidget *parent, const Setup &setup);

    // The load: the window placed and the empty picture read (in the window's order), the boxes
    // locked, then the stored row and its picture, or the empty picture and the noRecord message
    // when there is none; the empty picture too when the stored one cannot be read.
    void Form_Load() override;
    // The first row of the window's table. Throws RuntimeError.
    virtual std::optional<QStringList> readProfile() const = 0;
    // Puts a stored row into the boxes.
    virtual void showProfile(const QStringList &row) = 0;
    // Unlocks (Edit) or locks (the load and Save) the boxes and the buttons that change them.
    virtual void setEditable(bool editable) = 0;

    // A plain-text caption 285 twips high, buddy of box when there is one.
    QLabel *makeLabel(const char *caption, QWidget *box, int left, int top, int width,
                      bool bold = false);
    // An unplaced one-line box named name.
    QLineEdit *makeLine(const char *name);
    // An unplaced several-line box named name that takes at most the window's maxLines characters,
    // typed or pasted, with its vertical scroll bar always shown.
    QPlainTextEdit *makeLines(const char *name);
    // A button placed in twips, 375 high, that never becomes the default button.
    QPushButton *makeButton(const char *name, const char *caption, int left, int top, int width);

    // The picture box, placed in twips; pictures are stretched to its size.
    QLabel *makePictureBox(const char *name, int left, int top, int width, int height);

    // Remove's picture: the shipped empty one; a missing one is reported.
    void removePicture();
    // Reset's picture: images/nophoto.jpg when there is one, else the shipped empty picture;
    // nothing is reported.
    void showDefaultPhoto();
    // Add and Change: the open-file dialog; a cancelled dialog or a file that is no picture
    // leaves the picture as it was.
    void choosePicture(const QString &title, const QString &filter);

private:
    // The shipped empty picture. Throws RuntimeError err::FileNotFound when it is missing.
    static QImage emptyPicture();
    // The picture a profile row names, looked for inside images/ when the path is stale. Throws
    // RuntimeError err::FileNotFound.
    static QImage storedPicture(const QString &storedPath);
    // The window beside the main window and the quick-launch window closed.
    void placeAndDismissQuickLaunch();
    void setPicture(const QImage &image);

    const Setup m_setup;

    QLabel *m_pictureBox = nullptr;
    QImage m_picture;
};

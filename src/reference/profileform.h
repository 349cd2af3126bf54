#pragma once

#include "platform/form.h"

#include <QImage>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// What the clinic and physician profile windows share: the profile's picture (shown stretched in
// its box, the full-size picture kept for Save), RecordExists, a text for any of their boxes, and
// the load's opening steps.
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
    explicit ProfileForm(QWidget *parent = nullptr);

    // A plain-text caption 285 twips high, buddy of box when there is one.
    QLabel *makeLabel(const char *caption, QWidget *box, int left, int top, int width,
                      bool bold = false);
    // An unplaced one-line box named name.
    QLineEdit *makeLine(const char *name);
    // An unplaced several-line box named name that takes at most maxLength characters, typed or
    // pasted, with its vertical scroll bar always shown.
    QPlainTextEdit *makeLines(const char *name, int maxLength);
    // A button placed in twips, 375 high, that never becomes the default button.
    QPushButton *makeButton(const char *name, const char *caption, int left, int top, int width);

    // The picture box, placed in twips; pictures are stretched to its size.
    QLabel *makePictureBox(const char *name, int left, int top, int width, int height);

    // Shows the shipped empty picture. Throws RuntimeError err::FileNotFound when it is missing.
    void showEmptyPicture();
    // Shows the picture a profile row names, looked for inside images/ when the path is stale.
    // Throws RuntimeError err::FileNotFound.
    void showStoredPicture(const QString &storedPath);
    // Reset's picture: images/nophoto.jpg when there is one, else the shipped empty picture;
    // nothing is reported.
    void showDefaultPhoto();
    // Add and Change: the open-file dialog; a cancelled dialog or a file that is no picture
    // leaves the picture as it was.
    void choosePicture(const QString &title, const QString &filter);

    // The load's first steps: the window beside the main window and the quick-launch window closed.
    void placeAndDismissQuickLaunch();

private:
    void setPicture(const QImage &image);

    QLabel *m_pictureBox = nullptr;
    QImage m_picture;
};

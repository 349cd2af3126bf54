/*
 * Builds the physician profile window on ProfileForm, passing its size, text limit, load order,
 * the no-record message and the photo column. The base reads the stored row through readProfile,
 * shows it through showProfile and locks or unlocks through setEditable. The boxes map to row
 * columns in the order boxes() returns. Edits run boxChanged, which turns on Reset, and also Save
 * once name and MID number are both filled. Save writes the photo file, the row and the words of
 * six boxes in one database transaction, then deletes the profile's former photo when the name has
 * changed.
 */
#include "reference/frmphysicianprofile.h"

#include "platform/msgbox.h"
#include "platform/twips.h"
#include "reference/picturefiles.h"
#include "reference/referencetables.h"
#include "services/auocomplete.h"
#include "services/database.h"
#include "services/families.h"
#include "services/mainmodule.h"
#include "services/picturestore.h"
#include "services/session.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::place;
namespace col = referencetables::physician;

namespace {
// Client size in twips, handed to ProfileForm.
constexpr int ClientWidth = 9615;
constexpr int ClientHeight = 5910;
// The longest text a several-line box takes.
constexpr int MaxLines = 255;

// The photo file a stored profile names, when it is the one Save writes for that profile's name:
// a regular file directly inside images/. Any other picture (a shared one, a patient's, one
// elsewhere, a link) is not the profile's to remove.
QString ownPhoto(const QStringList &row)
{
    // The file must be a regular file and not a link, must carry the name physicianPhotoName gives
    // for the stored name, and must sit in a folder whose canonical path equals that of
    // imagesFolder. Comparing canonical paths lets another spelling of the same folder still
    // match.
    const QFileInfo file(picturestore::resolve(row.at(col::PhotoFile)));
    const bool own = file.isFile() && !file.isSymLink() &&
                     file.fileName() == picturefiles::physicianPhotoName(row.at(col::Name)) &&
                     QFileInfo(file.absolutePath()).canonicalFilePath() ==
                         QFileInfo(picturefiles::imagesFolder()).canonicalFilePath();
    // Returns the resolved path, not the stored text; empty means nothing to remove.
    return own ? file.filePath() : QString();
}
} // namespace

frmphysicianprofile::frmphysicianprofile(QWidget *parent)
    : ProfileForm(parent, {ClientWidth, ClientHeight, MaxLines, Setup::Load::PictureFirst,
                           "no Record Found", col::PhotoFile})
{
    setObjectName(QStringLiteral("frmphysicianprofile"));
    setWindowTitle(QStringLiteral("Physician Profile"));

    // Left column: label, then its box.
    constexpr int L = 120, LW = 1500, B = 1680, BW = 4440;
    // The name starts with "Dr."; Reset puts that prefix back.
    txtName = makeLine("txtName");
    txtName->setText(QStringLiteral("Dr."));
    // The star marks the two boxes Save requires.
    makeLabel("Name*", txtName, L, 210, LW, true);
    place(txtName, B, 180, BW, 315);
    txtmidno = makeLine("txtmidno");
    makeLabel("MID No.*", txtmidno, L, 630, LW, true);
    place(txtmidno, B, 600, BW, 315);
    txtaddress = makeLines("txtaddress");
    makeLabel("Address", txtaddress, L, 1050, LW);
    place(txtaddress, B, 1020, BW, 900);
    txtphonehome = makeLine("txtphonehome");
    makeLabel("Phone (Home)", txtphonehome, L, 2070, LW);
    place(txtphonehome, B, 2040, BW, 315);
    txtphoneoffice = makeLine("txtphoneoffice");
    makeLabel("Phone (Office)", txtphoneoffice, L, 2490, LW);
    place(txtphoneoffice, B, 2460, BW, 315);
    txtmob = makeLine("txtmob");
    makeLabel("Mob", txtmob, L, 2910, LW);
    place(txtmob, B, 2880, BW, 315);
    txtemail = makeLine("txtemail");
    makeLabel("email", txtemail, L, 3330, LW);
    place(txtemail, B, 3300, BW, 315);
    txtfax = makeLine("txtfax");
    makeLabel("Fax", txtfax, L, 3750, LW);
    place(txtfax, B, 3720, BW, 315);
    txtqualification = makeLine("txtqualification");
    makeLabel("Qualification", txtqualification, L, 4170, LW);
    place(txtqualification, B, 4140, BW, 315);

    // Right column: the photo with its buttons, then the two longer texts.
    constexpr int R = 6360, RW = 3135;
    txtspecialization = makeLines("txtspecialization");
    makeLabel("Specialization", txtspecialization, R, 2100, RW);
    place(txtspecialization, R, 2370, RW, 1080);
    txtnotes = makeLines("txtnotes");
    makeLabel("Notes", txtnotes, R, 3540, RW);
    place(txtnotes, R, 3810, RW, 1080);

    Command5 = makeButton("Command5", "&Add", R, 180, 1035);
    Command6 = makeButton("Command6", "R&emove", R, 660, 1035);
    Command7 = makeButton("Command7", "C&hange", R, 1140, 1035);
    imgphysician = makePictureBox("imgphysician", 7560, 180, 1935, 1815);
    imgphysician->setAccessibleName(QStringLiteral("Photo"));

    Command1 = makeButton("Command1", "&Save", 4560, 5310, 1155);
    Command2 = makeButton("Command2", "E&dit", 5820, 5310, 1155);
    cmdreset = makeButton("cmdreset", "&Reset", 7080, 5310, 1155);
    Command4 = makeButton("Command4", "&Close", 8340, 5310, 1155);

    // Tab runs down the boxes, then through the photo buttons and the bottom row.
    const QList<QWidget *> order = {
        txtName,  txtmidno, txtaddress,       txtphonehome,      txtphoneoffice, txtmob,
        txtemail, txtfax,   txtqualification, txtspecialization, txtnotes,       Command5,
        Command6, Command7, Command1,         Command2,          cmdreset,       Command4};
    // Each widget is chained to the one before it.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(Command1, &QPushButton::clicked, this, &frmphysicianprofile::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmphysicianprofile::Command2_Click);
    connect(cmdreset, &QPushButton::clicked, this, &frmphysicianprofile::cmdreset_Click);
    connect(Command4, &QPushButton::clicked, this, &frmphysicianprofile::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frmphysicianprofile::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &frmphysicianprofile::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &frmphysicianprofile::Command7_Click);

    // The change rules run on every change, by typing or by the program.
    for (QWidget *box : boxes()) {
        if (auto *le = qobject_cast<QLineEdit *>(box))
            connect(le, &QLineEdit::textChanged, this, [this, box] { boxChanged(box); });
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
            connect(pe, &QPlainTextEdit::textChanged, this, [this, box] { boxChanged(box); });
    }
    // These six boxes offer words from Session::AcGeneral, and Save adds their text to the general
    // words.
    for (QWidget *box :
         {static_cast<QWidget *>(txtName), static_cast<QWidget *>(txtmidno),
          static_cast<QWidget *>(txtaddress), static_cast<QWidget *>(txtqualification),
          static_cast<QWidget *>(txtspecialization), static_cast<QWidget *>(txtnotes)})
        families::attachWordList(this, box, &Session::AcGeneral);
    // The phone, mobile and fax boxes are checked as numbers when focus leaves them.
    for (QWidget *box : {txtphonehome, txtphoneoffice, txtmob, txtfax})
        families::checkNumberOnLeave(this, box);
    families::checkEmailOnLeave(this, txtemail);
}

QList<QWidget *> frmphysicianprofile::boxes() const
{
    // This order must match the stored row's columns. showProfile reads column i into box i, and
    // Save appends the values in this order with the photo path after them as a twelfth value.
    return {txtName,  txtmidno, txtaddress,       txtphonehome,      txtphoneoffice, txtmob,
            txtemail, txtfax,   txtqualification, txtspecialization, txtnotes};
}

std::optional<QStringList> frmphysicianprofile::readProfile() const
{
    return referencetables::readPhysicianProfile();
}

void frmphysicianprofile::showProfile(const QStringList &row)
{
    const QList<QWidget *> all = boxes();
    // The row needs at least as many columns as there are boxes, since at() is used for each one.
    for (int i = 0; i < all.size(); ++i)
        setText(all.at(i), row.at(i));
}

void frmphysicianprofile::setEditable(bool editable)
{
    // Save and Reset follow the editable state, as do all eleven boxes and the three photo
    // buttons.
    Command1->setEnabled(editable);
    cmdreset->setEnabled(editable);
    for (QWidget *box : boxes())
        box->setEnabled(editable);
    for (QPushButton *b : {Command5, Command6, Command7})
        b->setEnabled(editable);
}

void frmphysicianprofile::boxChanged(QWidget *box)
{
    cmdreset->setEnabled(true);
    // Only a change to the name or MID number can turn Save on, and only when both are filled.
    // Nothing here turns Save off.
    if ((box == txtName || box == txtmidno) && !txtName->text().isEmpty() &&
        !txtmidno->text().isEmpty())
        Command1->setEnabled(true);
}

void frmphysicianprofile::Command1_Click()
{
    // Save can still be enabled after one of the required boxes was emptied again, so the check is
    // repeated here.
    if (txtName->text().isEmpty() || txtmidno->text().isEmpty()) {
        platform::msgBox(QStringLiteral("'*' fields are required..."));
        return;
    }
    QStringList values;
    for (QWidget *box : boxes())
        values.append(textOf(box));
    try {
        // The photo first, then the row and the words together: a failure commits nothing.
        db::Transaction t(db::live());
        // The former photo is taken from the stored row before anything is written, and only when
        // ownPhoto accepts it as the profile's own file.
        QString formerPhoto;
        if (RecordExists)
            if (const std::optional<QStringList> stored = referencetables::readPhysicianProfile())
                formerPhoto = ownPhoto(*stored);
        // The photo file is named from the current name, and its path becomes the row's last
        // value.
        const QString photo =
            picturefiles::writeBmp(picturestore::photoToKeep(picture()),
                                   picturefiles::physicianPhotoName(txtName->text()));
        values.append(photo);
        // The second argument asks for a new row when no record existed yet.
        referencetables::writePhysicianProfile(values, !RecordExists);
        for (QWidget *box :
             {static_cast<QWidget *>(txtName), static_cast<QWidget *>(txtmidno),
              static_cast<QWidget *>(txtaddress), static_cast<QWidget *>(txtqualification),
              static_cast<QWidget *>(txtspecialization), static_cast<QWidget *>(txtnotes)})
            Auocomplete::AddGeneralWord(textOf(box));
        t.commit();
        // Saved under a new name, the photo under the former one is referred to by nothing.
        if (!formerPhoto.isEmpty() && QFileInfo(formerPhoto) != QFileInfo(photo) &&
            !QFile::remove(formerPhoto))
            qWarning("former physician photo not removed: %s", qPrintable(formerPhoto));
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
        return;
    }
    // Only after a successful save does the form count as having a record, so the next Save
    // updates the row.
    RecordExists = true;
    setEditable(false);
}

void frmphysicianprofile::Command2_Click()
{
    setEditable(true);
}

void frmphysicianprofile::cmdreset_Click()
{
    // Reset restores the "Dr." prefix, empties the other ten boxes and shows the default photo.
    txtName->setText(QStringLiteral("Dr."));
    for (QWidget *box :
         {static_cast<QWidget *>(txtaddress), static_cast<QWidget *>(txtemail),
          static_cast<QWidget *>(txtfax), static_cast<QWidget *>(txtmidno),
          static_cast<QWidget *>(txtmob), static_cast<QWidget *>(txtnotes),
          static_cast<QWidget *>(txtphonehome), static_cast<QWidget *>(txtphoneoffice),
          static_cast<QWidget *>(txtqualification), static_cast<QWidget *>(txtspecialization)})
        setText(box, QString());
    showDefaultPhoto();
    // Reset is turned off last, because program changes to the boxes run boxChanged, which turns
    // it back on.
    cmdreset->setEnabled(false);
}

void frmphysicianprofile::Command4_Click()
{
    unloadForm();
}

void frmphysicianprofile::Command5_Click()
{
    // Add turns Reset on before the choice is made; Change does not.
    cmdreset->setEnabled(true);
    choosePicture(QStringLiteral("select a photo to add"), photoFilter());
}

void frmphysicianprofile::Command7_Click()
{
    // Change uses its own file filter.
    choosePicture(QStringLiteral("select a photo to add"), photoChangeFilter());
}

void frmphysicianprofile::Command6_Click()
{
    removePicture();
}

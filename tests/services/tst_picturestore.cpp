/*
 * Exercises the picture store's handling of the program's images folder. It checks that arbitrary
 * text becomes a file name that stays inside that folder, and that writes go through a pending
 * file that replaces the target only on commit. It also checks that writes and deletions outside
 * the folder or through links are refused, that stored paths from other machines map back to the
 * folder, and that pictures are read by their content. Each test gets a fresh temporary folder
 * that init sets as the program folder, so no test sees another's files.
 */
#include "platform/program.h"
#include "services/picturestore.h"
#include "services/runtimeerror.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace ps = picturestore;

class tst_picturestore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void safeNames_data();
    void safeNames();
    void writeReplacesALinkInsteadOfFollowingIt();
    void pendingWriteChangesNothingUntilCommitted();
    void writeOutsideImagesRefused();
    void deleteOnlyRegularFilesInside();
    void stalePathsResolved_data();
    void stalePathsResolved();
    void readsPictures_data();
    void readsPictures();

private:
    // White picture with a red 5 by 5 block at the top-left, clipped on smaller pictures, so a
    // read can tell whether the picture was turned.
    QImage sample(int w, int h) const;
    // Held through a pointer so that init can replace it for every test; replacing it destroys the
    // previous temporary folder and its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_picturestore::init()
{
    // Qt Test calls init before each test function and each data row, so every case starts with an
    // empty program folder.
    m_dir = std::make_unique<QTemporaryDir>();
    platform::setProgramFolder(m_dir->path());
}

QImage tst_picturestore::sample(int w, int h) const
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < qMin(5, h); ++y) // marks the top-left corner
        for (int x = 0; x < qMin(5, w); ++x)
            img.setPixel(x, y, qRgb(255, 0, 0));
    return img;
}

void tst_picturestore::safeNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << "12.bmp"
                            << "12.bmp";
    QTest::newRow("annotation with blanks") << "12 1 chest x-ray.bmp"
                                            << "12 1 chest x-ray.bmp";
    QTest::newRow("slash") << "a/b.bmp"
                           << "a_b.bmp";
    // Each separator becomes an underscore, and so does a dot that starts the name or follows a
    // separator, so no '..' part survives: '..\..\evil.bmp' gives '_.__._evil.bmp'.
    QTest::newRow("backslash") << "..\\..\\evil.bmp"
                               << "_.__._evil.bmp";
    QTest::newRow("climbing") << "../../etc/passwd"
                              << "_.__._etc_passwd";
    QTest::newRow("dots only") << ".."
                               << "_";
    QTest::newRow("reserved characters") << "a<b>c:d\"e|f?g*h.bmp"
                                         << "a_b_c_d_e_f_g_h.bmp";
    QTest::newRow("control characters") << QString("a\nb\tc\x01.bmp") << "a_b_c_.bmp";
    // Trailing dots and blanks are dropped, which is also why '..' ends as a single underscore.
    QTest::newRow("trailing dots and blanks") << "name. . "
                                              << "name";
    // An empty name still yields a one-character name rather than the folder itself.
    QTest::newRow("empty") << ""
                           << "_";
    // The expected values show two limits: at most 120 UTF-16 units including the extension (116
    // x's plus '.bmp'), and at most 255 UTF-8 bytes; the extension is kept and the stem is cut.
    QTest::newRow("300 characters keep the extension")
        << QString(300, QLatin1Char('x')) + ".bmp" << QString(116, QLatin1Char('x')) + ".bmp";
    // The file system takes 255 bytes to a name: three-byte letters are cut between letters.
    const QString han = QString::fromUtf8("\u533b");
    // Byte limit: 83 three-byte letters plus the four bytes of '.bmp' make 253 bytes, and an 84th
    // letter would make 256.
    QTest::newRow("120 three-byte letters")
        << han.repeated(120) + ".bmp" << han.repeated(83) + ".bmp";
    const QString face = QString::fromUtf8("\U0001F600");
    // Each face is two UTF-16 units and four UTF-8 bytes; 58 faces give 116 units plus '.bmp' for
    // 120 units and 236 bytes, so the unit limit applies here and the cut never splits a pair.
    QTest::newRow("surrogate pairs stay whole")
        << face.repeated(70) + ".bmp" << face.repeated(58) + ".bmp";
}

void tst_picturestore::safeNames()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ps::safeName(text), expected);
    // Holds the expectation itself to the file system's 255-byte name limit.
    QVERIFY(expected.toUtf8().size() <= 255);
    // Whatever the text, pathFor must land directly in the images folder of the program folder,
    // not in a subfolder or above it.
    const QString path = ps::pathFor(text);
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_dir->path()).filePath("images"));
}

void tst_picturestore::writeReplacesALinkInsteadOfFollowingIt()
{
    // A link planted at the photo's name must not make the program write into its target.
    const QString outside = QDir(m_dir->path()).filePath("outside.txt");
    // A file outside the images folder whose content must survive the save.
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    const QString target = ps::pathForNumber(7);
    QDir().mkpath(ps::folder());
    // The link sits at the exact path the store will write.
    QVERIFY(QFile::link(outside, target));

    ps::save(sample(4, 3), target);

    // The save must replace the link itself with a regular file, leaving the link's target
    // untouched.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(ps::read(target).size(), QSize(4, 3));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    // No temporary file is left behind.
    QCOMPARE(QDir(ps::folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"7.bmp"});
}

void tst_picturestore::pendingWriteChangesNothingUntilCommitted()
{
    const QString target = ps::pathForNumber(3);
    // Gives the target an old 2 by 2 picture so the pending write's 5 by 5 picture can be told
    // apart.
    ps::save(sample(2, 2), target);
    {
        // While pending, the new picture lives in another file and the target still reads as the
        // old one.
        ps::Pending p = ps::Pending::write(sample(5, 5), target);
        QCOMPARE(ps::read(target).size(), QSize(2, 2));
    } // dropped: the old picture stays, the written file goes
    QCOMPARE(ps::read(target).size(), QSize(2, 2));
    // Listing hidden files too shows the pending file was removed rather than left under a hidden
    // name.
    QCOMPARE(QDir(ps::folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"3.bmp"});

    ps::Pending p = ps::Pending::write(sample(5, 5), target);
    // Only commit puts the written picture at the target.
    p.commit();
    QCOMPARE(ps::read(target).size(), QSize(5, 5));
}

void tst_picturestore::writeOutsideImagesRefused()
{
    const QString outside = QDir(m_dir->path()).filePath("x.bmp");
    // A path in the program folder but outside images is refused with a RuntimeError before
    // anything is created.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, ps::save(sample(1, 1), outside));
    QVERIFY(!QFile::exists(outside));
    // The '..' form is refused as well, so the check goes by where the path leads, not by how its
    // text begins.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, ps::save(sample(1, 1), ps::folder() + "/../y.bmp"));
    QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath("y.bmp")));
}

void tst_picturestore::deleteOnlyRegularFilesInside()
{
    const QString outside = QDir(m_dir->path()).filePath("patientinfo.mdb");
    QFile f(outside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString inside = ps::pathForNumber(1);
    ps::save(sample(1, 1), inside);
    const QString link = ps::pathForNumber(2);
    QVERIFY(QFile::link(outside, link));
    QDir().mkpath(ps::folder() + "/sub");

    // remove reports false and deletes nothing for a path outside, a path that climbs out, a link
    // inside that points out, and a subfolder.
    QVERIFY(!ps::remove(outside));
    QVERIFY(!ps::remove(ps::folder() + "/../patientinfo.mdb"));
    QVERIFY(!ps::remove(link));
    QVERIFY(!ps::remove(ps::folder() + "/sub"));
    QVERIFY(QFile::exists(outside));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(ps::folder() + "/sub").isDir());

    // Only a regular file inside the images folder is deleted, and then remove returns true.
    QVERIFY(ps::remove(inside));
    QVERIFY(!QFile::exists(inside));
}

void tst_picturestore::stalePathsResolved_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expectedName"); // empty: nothing found
    // Only the last part of a stored path is used, whether backslashes or slashes split it, and it
    // is looked up in the current images folder.
    QTest::newRow("windows path of another machine") << "C:\\zevra\\images\\7.bmp"
                                                     << "7.bmp";
    QTest::newRow("unix path of another folder") << "/old/place/images/7.bmp"
                                                 << "7.bmp";
    QTest::newRow("missing everywhere") << "C:\\zevra\\images\\8.bmp"
                                        << "";
    // A last part that is only '..' finds nothing rather than the folder's parent.
    QTest::newRow("climbing name") << "C:\\x\\..\\images\\.."
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_picturestore::stalePathsResolved()
{
    QFETCH(QString, stored);
    QFETCH(QString, expectedName);
    // 7.bmp exists for every row, so rows naming 8.bmp or nothing must come back empty even though
    // a picture is present.
    ps::save(sample(1, 1), ps::pathForNumber(7));
    const QString got = ps::resolve(stored);
    QCOMPARE(got, expectedName.isEmpty() ? QString() : ps::pathFor(expectedName));
    // A path that still exists is used as it is.
    QCOMPARE(ps::resolve(ps::pathForNumber(7)), ps::pathForNumber(7));
}

namespace {
// A JPEG whose EXIF orientation says "turn 90 degrees clockwise to view".
QByteArray rotatedJpeg(const QImage &img)
{
    // Encodes the picture as a plain JPEG first, then splices an EXIF block into it.
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.write(img);
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) +
                            QByteArray("\0\0\0\0", 4);
    // The payload is the six-byte 'Exif' header followed by the 26 TIFF bytes above, 32 bytes in
    // all.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two length bytes: 32 + 2 = 34, written high byte first.
    const int len = payload.size() + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(len >> 8)).append(char(len & 0xff)).append(payload);
    // The APP1 segment goes right after the first two bytes, the JPEG start marker, ahead of
    // everything the writer produced.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}
} // namespace

void tst_picturestore::readsPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("bmp") << "bmp" << QSize(20, 10);
    // The 20 by 10 sample reads as 10 by 20 only if read applies the EXIF orientation.
    QTest::newRow("jpeg turned by its exif orientation") << "exif" << QSize(10, 20);
    QTest::newRow("tiff") << "tiff" << QSize(20, 10);
    // A JPEG under a .bmp name must be read by its content, not by its extension.
    QTest::newRow("jpeg under a .bmp name") << "misnamed" << QSize(20, 10);
    // A stored 100-megapixel file must be read rather than refused for its size.
    QTest::newRow("100 megapixels") << "huge" << QSize(10000, 10000);
    // A size of 0 by 0 marks a failed read, which must also set an error.
    QTest::newRow("not a picture") << "text" << QSize(0, 0);
}

void tst_picturestore::readsPictures()
{
    QFETCH(QString, kind);
    QFETCH(QSize, expected);
    const QImage img = sample(20, 10);
    // Used only by bmp and tiff; the other kinds pick their own names below.
    QString path = QDir(m_dir->path()).filePath("in." + kind);
    if (kind == "bmp" || kind == "tiff") {
        QVERIFY(img.save(path, kind.toLatin1()));
    } else if (kind == "exif" || kind == "misnamed" || kind == "text") {
        // The exif JPEG gets a .jpg name, while the misnamed JPEG and the text both get a .bmp
        // name.
        QFile f(path = QDir(m_dir->path()).filePath(kind == "exif" ? "in.jpg" : "in.bmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        img.save(&b, "jpeg");
        f.write(kind == "exif" ? rotatedJpeg(img) : kind == "text" ? "hello" : b.data());
    } else {
        // Named from the tests' folder: found whether the compiler wrote this file's path
        // relative or absolute.
        path = QFINDTESTDATA("services/data/100mp.png");
    }
    QString error;
    const QImage got = ps::read(path, &error);
    QCOMPARE(got.size(), expected);
    // An error text comes exactly when the read fails: QSize(0, 0) is empty, so only the text row
    // expects one.
    QCOMPARE(error.isEmpty(), !expected.isEmpty());
    // JPEG is lossy, so the check leaves a margin on the colour and samples one pixel in from the
    // corner.
    if (kind == "exif") // the marked top-left corner went to the top-right
        QVERIFY(qRed(got.pixel(got.width() - 2, 1)) > 200 &&
                qGreen(got.pixel(got.width() - 2, 1)) < 80);
}

QTEST_MAIN(tst_picturestore)
#include "tst_picturestore.moc"

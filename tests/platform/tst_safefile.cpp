/*
 * Tests platform::safefile. It checks which files in a folder removeLeftovers deletes and which it
 * keeps. It checks that folder syncs, plain or through a HeldFolder, report their errno text, and
 * that writeDurably fails when the folder cannot be synced. It checks that TreeCopy gives up at a
 * bounded depth. The helpers write and read files, and OtherWriter holds a staged file locked the
 * way the test takes another copy of the program's writer to lock it.
 */
#include "platform/heldfolder.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sf = platform::safefile;

namespace {
// A failed check here ends only this helper; QTest still records the failure.
void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray read(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so it differs from any content the tests
    // expect.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The staged file a writer of another copy of the program holds: its own open of the file,
// locked as a writer locks it.
class OtherWriter
{
public:
    explicit OtherWriter(const QString &path)
    {
        // O_CREAT makes the staged file if it is not there yet, readable only by its owner.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock fl;
        // The zeroed l_start and l_len cover the whole file.
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // An open-file-description lock belongs to this descriptor, not to the process, so it
        // conflicts even with locks this same test process takes. F_OFD_SETLK fails at once
        // instead of waiting.
        m_locked = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
    }
    ~OtherWriter()
    {
        // Closing the descriptor also drops its lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};
} // namespace

class tst_safefile : public QObject
{
    Q_OBJECT
private slots:
    void leftoversRemovedHeldFilesKept_data();
    void leftoversRemovedHeldFilesKept();
    void folderSyncSaysWhyItFailed();
    void treeCopyStopsAtItsDepth();
};

void tst_safefile::leftoversRemovedHeldFilesKept_data()
{
    // For the last six rows the kind is the file name itself, and none of them is a name the
    // writer makes.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a writer killed before its rename") << "leftover" << true;
    QTest::newRow("held by a running writer of this copy") << "running" << false;
    QTest::newRow("held by a writer of another copy") << "other copy" << false;
    QTest::newRow("a name a writer never makes: digits short") << ".zevra-0123.part~" << false;
    QTest::newRow("a name a writer never makes: capital digits")
        << ".zevra-0123456789ABCDEF.part~" << false;
    QTest::newRow("a name a writer never makes: a suffix added")
        << ".zevra-0123456789abcdef.part~.bmp" << false;
    QTest::newRow("a picture") << "12.bmp" << false;
    QTest::newRow("a link named like a staged file") << "link" << false;
    QTest::newRow("a folder named like a staged file") << "folder" << false;
}

void tst_safefile::leftoversRemovedHeldFilesKept()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QDir images(dir.path());
    // target lies outside the cleaned folder; the "link" row points into it, and it must keep its
    // content whatever removeLeftovers does.
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("target"));
    write(target, "outside");
    QString name = sf::stagingName();
    std::unique_ptr<sf::PendingFile> running;
    std::unique_ptr<OtherWriter> other;
    if (kind == QLatin1String("running")) {
        running = std::make_unique<sf::PendingFile>(images.filePath(QStringLiteral("1.bmp")));
        QVERIFY(running->open());
        running->file().write("the new photo");
        // The name checked is that of the file the running writer actually opened.
        name = QFileInfo(running->file().fileName()).fileName();
    } else if (kind == QLatin1String("other copy")) {
        // The lock is held from this process, but on a description of its own, as another copy's
        // would be.
        other = std::make_unique<OtherWriter>(images.filePath(name));
        QVERIFY(other->locked());
    } else if (kind == QLatin1String("link")) {
        // A symlink with a staging name, pointing at target.
        QVERIFY(QFile::link(target, images.filePath(name)));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(images.mkdir(name));
    } else if (kind == QLatin1String("leftover")) {
        write(images.filePath(name), "a whole photo");
    } else {
        name = kind;
        write(images.filePath(name), "kept");
    }
    // Generated names must pass isStagingName and the literal rows must fail it: name equals kind
    // only for the literal rows.
    QCOMPARE(sf::isStagingName(name), name != kind);

    sf::removeLeftovers(images.path());
    QCOMPARE(sf::exists(images.filePath(name)), !removed);
    // Removing a staging-named link leaves the file it points at untouched.
    QCOMPARE(read(target), QByteArray("outside"));
    if (running) {
        // The save it held goes on as if nothing had happened.
        QVERIFY(running->commit());
        // The commit after the cleanup still puts the new content in place under 1.bmp.
        QCOMPARE(read(images.filePath(QStringLiteral("1.bmp"))), QByteArray("the new photo"));
    }
}

void tst_safefile::folderSyncSaysWhyItFailed()
{
    QTemporaryDir dir;
    QString why;
    // On success the reason is left empty.
    QVERIFY(sf::syncFolder(dir.path(), &why));
    QVERIFY(why.isEmpty());
    QVERIFY(!sf::syncFolder(QDir(dir.path()).filePath(QStringLiteral("gone")), &why));
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(ENOENT)));

    // A held folder's sync tells its failure too, and a file written through it is not called
    // durable when its folder entry may not be on the disk.
    const sf::HeldFolder held = sf::HeldFolder::open(dir.path());
    QVERIFY(held.sync(&why));
    // From here on folder syncs fail with EIO, until failFolderSync(0).
    sf::testing::failFolderSync(EIO);
    why.clear();
    QVERIFY(!held.sync(&why));
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EIO)));
    why.clear();
    // The reason is the folder's EIO, even though the data may have been written.
    QVERIFY(!sf::writeDurably(held, "mark", "written\n", &why));
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EIO)));
    sf::testing::failFolderSync(0);
    // With syncs working again the same write succeeds and replaces mark's content.
    QVERIFY(sf::writeDurably(held, "mark", "written\n", &why));
    QCOMPARE(read(QDir(dir.path()).filePath(QStringLiteral("mark"))), QByteArray("written\n"));
}

void tst_safefile::treeCopyStopsAtItsDepth()
{
    // A tree deeper than any the program makes (two descriptors held a level) is refused at its
    // bound, saying so, not followed down until the descriptors run out.
    QTemporaryDir from, to;
    QString deep = from.path();
    // The loop builds 100 nested folders named "d" under from.
    for (int level = 0; level < 100; ++level) {
        deep += QStringLiteral("/d");
        QVERIFY(QDir().mkdir(deep));
    }
    write(deep + QStringLiteral("/bottom.txt"), "bottom");
    write(from.path() + QStringLiteral("/top.txt"), "top");
    QStringList failures;
    sf::TreeCopy copy;
    copy.failures = &failures;
    copy.run(sf::HeldFolder::open(from.path()), sf::HeldFolder::open(to.path()));
    QVERIFY(!copy.ok);
    // A single failure is reported for the over-deep branch, not one per level below it.
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(QStringLiteral("levels deep")),
             qPrintable(failures.first()));
    QCOMPARE(read(to.path() + QStringLiteral("/top.txt")), QByteArray("top"));
    // The bottom file's path is rebuilt under to, by taking the part of deep after from's path.
    QVERIFY(
        !QFile::exists(to.path() + deep.mid(from.path().size()) + QStringLiteral("/bottom.txt")));
}

QTEST_GUILESS_MAIN(tst_safefile)
#include "tst_safefile.moc"

// Practice reference data speed, each the median of interleaved pairs against its plain C
// baseline.
//   InsuranceAdd/5000: Add in the insurance window with 5,000 names listed (a hundred times a
//   clinic's list), the list filled again. Goal: at most 2x.
//   PhysicianSaveReopen: Save of the physician profile with its photo (kept at 1024 x 768), then
//   Close and reopen until the photo is shown. Goal: at most 1.5x.
// Baselines: plain C over the sqlite3 C API: Add as the same INSERT, then the same SELECT stepped
// into a compact list (the names' UTF-8 bytes one after another); Save and reopen as the photo's
// pixels written as a 24-bit BMP (write, fdatasync, rename), the same UPDATE of the profile row,
// then the row selected, the file read back and averaged down to the photo box.
// Memory: every pair is timed twice, both sides warm and both as a session's first press
// (pairs.h, Memory).
#include "benchsupport.h"
#include "pairs.h"
#include "plainc.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "reference/frminsurance.h"
#include "reference/frmphysicianprofile.h"
#include "reference/picturefiles.h"
#include "reference/referencetables.h"
#include "services/database.h"
#include "services/picturestore.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int Names = 5000;

void seedInsurance()
{
    QRandomGenerator rng(11);
    db::Transaction t(db::live());
    Raw q(QStringLiteral("INSERT INTO listinsurance (name) VALUES (?)"));
    for (int i = 0; i < Names; ++i)
        q.bind(1, randomWord(rng, 4, QStringLiteral(" Mutual "))).run();
    t.commit();
}

// Keeps the list at its size between runs.
void dropNewest()
{
    db::live().exec(
        QStringLiteral("DELETE FROM listinsurance WHERE rowid = (SELECT MAX(rowid) FROM "
                       "listinsurance)"));
}

// ---- the baselines: plain C ----

void rawAdd(sqlite3_stmt *insert, sqlite3_stmt *select, CompactRows &names)
{
    sqlite3_bind_text(insert, 1, "Acme Health", -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    names.clear();
    names.read(select);
}

// A picture's 32-bit pixels, row after row.
struct Pixels
{
    uint32_t *p = nullptr;
    int width = 0, height = 0;
    Pixels() = default;
    Pixels(const Pixels &) = delete;
    Pixels &operator=(const Pixels &) = delete;
    ~Pixels() { std::free(p); }
    void release()
    {
        std::free(p);
        p = nullptr;
        width = height = 0;
    }
    void resize(int w, int h)
    {
        width = w;
        height = h;
        p = static_cast<uint32_t *>(grow(p, size_t(w) * size_t(h) * 4));
    }
};

void put16(unsigned char *at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void put32(unsigned char *at, uint32_t v)
{
    put16(at, v);
    put16(at + 2, v >> 16);
}

uint32_t get32(const unsigned char *at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A file's bytes, kept from one run to the next.
struct FileBytes
{
    unsigned char *p = nullptr;
    size_t capacity = 0;
    FileBytes() = default;
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    ~FileBytes() { std::free(p); }
    void release()
    {
        std::free(p);
        p = nullptr;
        capacity = 0;
    }
    unsigned char *room(size_t size)
    {
        if (size > capacity) {
            p = static_cast<unsigned char *>(grow(p, size));
            capacity = size;
        }
        return p;
    }
};

// The picture as a 24-bit BMP, bottom row first, written to a new file, synced and renamed over
// path.
void writeBmpC(const Pixels &px, const char *path, const char *staged, FileBytes &bytes)
{
    const size_t stride = (size_t(px.width) * 3 + 3) & ~size_t(3);
    const size_t size = 54 + stride * size_t(px.height);
    unsigned char *out = bytes.room(size);
    std::memset(out, 0, 54);
    // The padding at each row's end.
    for (size_t y = 0; y < size_t(px.height); ++y)
        std::memset(out + 54 + stride * y + size_t(px.width) * 3, 0, stride - size_t(px.width) * 3);
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, uint32_t(size));
    put32(out + 10, 54);
    put32(out + 14, 40);
    put32(out + 18, uint32_t(px.width));
    put32(out + 22, uint32_t(px.height));
    put16(out + 26, 1);
    put16(out + 28, 24);
    put32(out + 34, uint32_t(stride * size_t(px.height)));
    for (int y = 0; y < px.height; ++y) {
        unsigned char *o = out + 54 + stride * size_t(px.height - 1 - y);
        const uint32_t *row = px.p + size_t(y) * size_t(px.width);
        for (int x = 0; x < px.width; ++x, o += 3) {
            o[0] = uint8_t(row[x]);
            o[1] = uint8_t(row[x] >> 8);
            o[2] = uint8_t(row[x] >> 16);
        }
    }
    const int fd = open(staged, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, out, size) != ssize_t(size) || fdatasync(fd) != 0 || close(fd) != 0 ||
        rename(staged, path) != 0)
        std::abort();
}

void readBmpC(const char *path, Pixels &px, FileBytes &bytes)
{
    const int fd = open(path, O_RDONLY);
    const off_t size = lseek(fd, 0, SEEK_END);
    unsigned char *in = bytes.room(size_t(size));
    if (fd < 0 || pread(fd, in, size_t(size), 0) != size)
        std::abort();
    close(fd);
    const int w = int(get32(in + 18)), h = int(get32(in + 22));
    px.resize(w, h);
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < h; ++y) {
        const unsigned char *i = in + get32(in + 10) + stride * size_t(h - 1 - y);
        uint32_t *row = px.p + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x, i += 3)
            row[x] = 0xFF000000u | uint32_t(i[2]) << 16 | uint32_t(i[1]) << 8 | i[0];
    }
}

// Each box pixel the average of the picture's pixels it covers.
void averageDown(const Pixels &from, Pixels &to, int w, int h)
{
    to.resize(w, h);
    for (int y = 0; y < h; ++y) {
        const int y0 = y * from.height / h, y1 = std::max(y0 + 1, (y + 1) * from.height / h);
        for (int x = 0; x < w; ++x) {
            const int x0 = x * from.width / w, x1 = std::max(x0 + 1, (x + 1) * from.width / w);
            uint32_t sum[3] = {0, 0, 0};
            for (int yy = y0; yy < y1; ++yy) {
                const uint32_t *row = from.p + size_t(yy) * size_t(from.width);
                for (int xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[xx] >> (8 * c) & 0xFF;
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            to.p[size_t(y) * size_t(w) + size_t(x)] =
                0xFF000000u | (sum[2] / n) << 16 | (sum[1] / n) << 8 | sum[0] / n;
        }
    }
}

struct RawProfile
{
    sqlite3_stmt *update = nullptr, *select = nullptr;
    std::string path, staged;
    Pixels photo, read, shown;
    // Kept from one run to the next, as the program's allocator keeps what it freed.
    FileBytes written, readBack;
    CompactRows row;
    int boxWidth = 0, boxHeight = 0;

    void saveAndReopen()
    {
        writeBmpC(photo, path.c_str(), staged.c_str(), written);
        sqlite3_exec(db::live().handle(), "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(update, 12, path.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db::live().handle(), "COMMIT", nullptr, nullptr, nullptr);
        row.clear();
        row.read(select);
        const auto [file, length] = row.at(11);
        readBmpC(std::string(file, length).c_str(), read, readBack);
        averageDown(read, shown, boxWidth, boxHeight);
    }
    // What it keeps for the next run, let go before a first press.
    void drop()
    {
        written.release();
        readBack.release();
        read.release();
        shown.release();
        row = CompactRows();
    }
};

QImage bigPhoto()
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(230, 200, 160));
    p.fillRect(img.rect(), g);
    p.end();
    return img;
}

frmphysicianprofile *reopen(frmphysicianprofile *f)
{
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return platform::Forms::show<frmphysicianprofile>();
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's icon, as the program sets it: without one every window frame loads the
    // style's own.
    QApplication::setWindowIcon(QIcon(QStringLiteral(ZEVRA_RESOURCE_DIR "/zevra.png")));
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    QDir().mkpath(picturefiles::imagesFolder());
    // The shipped empty picture the profile windows start from.
    QImage empty(128, 128, QImage::Format_RGB32);
    empty.fill(Qt::lightGray);
    empty.save(platform::programPath(QStringLiteral("no_image.jpg")), "JPEG");
    seedInsurance();
    auto *main = new mdifrmzevra();
    main->resize(1280, 900);
    main->show();
    QCoreApplication::processEvents();
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 9;
    // A result unlike the baseline's fails the benchmark.
    bool allEqual = true;

    // Add in the insurance window.
    {
        auto *f = platform::Forms::show<frminsurance>();
        QCoreApplication::processEvents();
        sqlite3_stmt *insert = nullptr, *select = nullptr;
        sqlite3_prepare_v2(db::live().handle(), "INSERT INTO listinsurance (name) VALUES (?)", -1,
                           &insert, nullptr);
        sqlite3_prepare_v2(db::live().handle(),
                           "SELECT rowid, name FROM listinsurance ORDER BY rowid", -1, &select,
                           nullptr);
        CompactRows names;
        const WarmAndFresh runs = timeWarmAndFresh(
            pairs, 5,
            PairSide(
                [f] {
                    f->Text1->setText(QStringLiteral("Acme Health"));
                    f->Command1_Click();
                },
                dropNewest),
            PairSide([&] { rawAdd(insert, select, names); }, dropNewest).dropping([&names] {
                names = CompactRows();
            }));
        // The window's list against the baseline's names after one more Add each.
        rawAdd(insert, select, names);
        dropNewest();
        f->Text1->setText(QStringLiteral("Acme Health"));
        f->Command1_Click();
        bool equal = size_t(f->lstinsurance->count()) * 2 == names.count();
        for (int i = 0; equal && i < f->lstinsurance->count(); ++i) {
            const auto [text, length] = names.at(size_t(i) * 2 + 1);
            equal =
                f->lstinsurance->item(i)->text().toUtf8() == QByteArray(text, qsizetype(length));
        }
        dropNewest();
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        allEqual = allEqual && equal;
        runs.print(equal ? "insurance Add with 5,000 names listed (list equal to the baseline's)"
                         : "insurance Add with 5,000 names listed (LIST DIFFERS FROM THE "
                           "BASELINE'S)",
                   "<= 2x");
        f->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Save of the physician profile, then Close and reopen.
    {
        const QString source =
            QDir(picturefiles::imagesFolder()).filePath(QStringLiteral("big.bmp"));
        bigPhoto().save(source, "BMP");
        referencetables::writePhysicianProfile(
            {"Dr. Asha Rao", "MID-7", "12 Hill Road", "", "", "", "", "", "MBBS", "", "", source},
            true);
        // The first Save keeps the photo at its kept size; every later one writes that.
        auto *f = platform::Forms::show<frmphysicianprofile>();
        f->Command1_Click();
        f = reopen(f);

        RawProfile raw;
        raw.path =
            QDir(picturefiles::imagesFolder()).filePath(QStringLiteral("raw.bmp")).toStdString();
        raw.staged = raw.path + ".new";
        const QImage kept = f->picture().convertToFormat(QImage::Format_RGB32);
        raw.photo.resize(kept.width(), kept.height());
        for (int y = 0; y < kept.height(); ++y)
            std::memcpy(raw.photo.p + size_t(y) * size_t(kept.width()), kept.constScanLine(y),
                        size_t(kept.width()) * 4);
        raw.boxWidth = platform::px(1935);
        raw.boxHeight = platform::px(1815);
        // A profile row of its own, written as the window writes its row.
        db::live().exec(
            QStringLiteral("CREATE TABLE rawprofile AS SELECT * FROM physician_profile"));
        sqlite3_prepare_v2(db::live().handle(),
                           "UPDATE rawprofile SET physicianname = 'Dr. Asha Rao', midno = 'MID-7',"
                           " address = '12 Hill Road', phonehome = '', phoneoffice = '', mob = '',"
                           " email = '', fax = '', qualification = 'MBBS', specialization = '',"
                           " notes = '', photofile = ?12"
                           " WHERE rowid = (SELECT MIN(rowid) FROM rawprofile)",
                           -1, &raw.update, nullptr);
        sqlite3_prepare_v2(db::live().handle(), "SELECT * FROM rawprofile ORDER BY rowid LIMIT 1",
                           -1, &raw.select, nullptr);
        // The event loop runs between one Save and the next, as it does between a user's
        // clicks: without it, events left for windows already gone would pile up and every
        // later Close would search them all.
        const WarmAndFresh runs = timeWarmAndFresh(
            pairs, 3,
            PairSide(
                [&f] {
                    f->Command1_Click();
                    f = reopen(f);
                    benchmark::DoNotOptimize(f->picture().constBits());
                },
                [] { QCoreApplication::processEvents(); }),
            PairSide([&raw] { raw.saveAndReopen(); }).dropping([&raw] { raw.drop(); }));
        const bool equal = f->picture().size() == QSize(raw.read.width, raw.read.height) &&
                           f->picture().convertToFormat(QImage::Format_RGB32) ==
                               QImage(reinterpret_cast<const uchar *>(raw.read.p), raw.read.width,
                                      raw.read.height, QImage::Format_RGB32);
        sqlite3_finalize(raw.update);
        sqlite3_finalize(raw.select);
        allEqual = allEqual && equal;
        runs.print(equal ? "physician Save, Close and reopen with a 1024 x 768 photo (the photo "
                           "read back equal to the baseline's)"
                         : "physician Save, Close and reopen with a 1024 x 768 photo (PHOTO "
                           "DIFFERS FROM THE BASELINE'S)",
                   "<= 1.5x");
        f->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return allEqual ? 0 : 1;
}

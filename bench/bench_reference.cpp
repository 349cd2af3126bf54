// Practice reference data speed.
//   InsuranceAdd/5000: Add in the insurance window with 5,000 names listed (a hundred times a
//   clinic's list), refill included, against the raw limit: the same INSERT, the same SELECT and
//   QListWidget::addItems. Goal: at most 2x.
//   PhysicianSaveReopen/4000x3000: Save of the physician profile with a 4000 x 3000 photo, then
//   Close and reopen, against QImage saving the picture as BMP, loading it and scaling it to the
//   photo box. Goal: at most 1.5x.
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "reference/frminsurance.h"
#include "reference/frmphysicianprofile.h"
#include "reference/picturefiles.h"
#include "reference/referencetables.h"
#include "services/database.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

// Keeps the list at its size between iterations.
void dropNewest()
{
    db::live().exec(
        QStringLiteral("DELETE FROM listinsurance WHERE rowid = (SELECT MAX(rowid) FROM "
                       "listinsurance)"));
}

void BM_RawInsertSelectList(benchmark::State &state)
{
    QListWidget list;
    for (auto _ : state) {
        Raw(QStringLiteral("INSERT INTO listinsurance (name) VALUES (?)"))
            .bind(1, QStringLiteral("Acme Health"))
            .run();
        Raw q(QStringLiteral("SELECT rowid, name FROM listinsurance ORDER BY rowid"));
        QStringList names;
        while (q.step())
            names.append(q.text(1));
        list.clear();
        list.addItems(names);
        state.PauseTiming();
        dropNewest();
        state.ResumeTiming();
    }
}

void BM_InsuranceAdd(benchmark::State &state)
{
    auto *f = platform::Forms::show<frminsurance>();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        f->Text1->setText(QStringLiteral("Acme Health"));
        f->Command1_Click();
        state.PauseTiming();
        dropNewest();
        state.ResumeTiming();
    }
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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

void BM_RawBmpSaveLoadScale(benchmark::State &state)
{
    const QImage photo = bigPhoto();
    const QString path = QDir(picturefiles::imagesFolder()).filePath(QStringLiteral("raw.bmp"));
    const QSize box(platform::px(1935), platform::px(1815));
    for (auto _ : state) {
        photo.save(path, "BMP");
        const QImage back(path);
        benchmark::DoNotOptimize(
            back.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).constBits());
    }
}

void BM_PhysicianSaveReopen(benchmark::State &state)
{
    const QString source = QDir(picturefiles::imagesFolder()).filePath(QStringLiteral("big.bmp"));
    bigPhoto().save(source, "BMP");
    referencetables::writePhysicianProfile(
        {"Dr. Asha Rao", "MID-7", "12 Hill Road", "", "", "", "", "", "MBBS", "", "", source},
        true);
    auto *f = platform::Forms::show<frmphysicianprofile>();
    for (auto _ : state) {
        f->Command1_Click();
        f->unloadForm();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f = platform::Forms::show<frmphysicianprofile>();
        benchmark::DoNotOptimize(f->picture().constBits());
    }
    f->unloadForm();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    benchmark::RegisterBenchmark("RawInsertSelectList/5000", BM_RawInsertSelectList)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("InsuranceAdd/5000", BM_InsuranceAdd)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RawBmpSaveLoadScale/4000x3000", BM_RawBmpSaveLoadScale)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PhysicianSaveReopen/4000x3000", BM_PhysicianSaveReopen)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double rawList = reporter.of("RawInsertSelectList/5000");
    const double add = reporter.of("InsuranceAdd/5000");
    const double rawPhoto = reporter.of("RawBmpSaveLoadScale/4000x3000");
    const double save = reporter.of("PhysicianSaveReopen/4000x3000");
    if (rawList > 0)
        std::printf("\ninsurance Add with 5,000 names listed: %.2f ms against raw %.2f ms: "
                    "ratio %.2fx (goal <= 2x)\n",
                    add * 1e3, rawList * 1e3, add / rawList);
    if (rawPhoto > 0)
        std::printf("physician Save and reopen, 4000 x 3000 photo: %.1f ms against raw %.1f ms: "
                    "ratio %.2fx (goal <= 1.5x)\n",
                    save * 1e3, rawPhoto * 1e3, save / rawPhoto);
    benchmark::Shutdown();
    platform::Forms::unloadAll();
    delete main;
    db::close();
    return 0;
}

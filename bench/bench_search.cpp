// Patient search speed on 1,000,000 patients: each search of the window (Go by number, a name
// pattern, an exact first name, a date, a first name starting with a non-ASCII letter, Show All
// by number and by last name) against the same SELECT read raw with QSqlQuery. Goal: at most 2x.
// Also prints how much memory the list of a Show All holds (goal: under 100 MB).
#include "benchsupport.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/frmsearchpatient.h"
#include "records/patientlistmodel.h"
#include "services/database.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
constexpr int Patients = 1000000;
QTemporaryDir g_dir;
QString g_exactName;

void seed()
{
    platform::setProgramFolder(g_dir.path());
    QRandomGenerator rng(5);
    db::Transaction t;
    QSqlQuery q(db::connection());
    q.prepare(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename, lastname,"
                             " dateofbirth, dateandtime) VALUES (?, ?, ?, ?, ?, ?)"));
    const QDate base(1930, 1, 1);
    for (int i = 1; i <= Patients; ++i) {
        QString first = randomWord(rng, 3, QString());
        // One in a hundred starts with a letter beyond ASCII, in either case.
        if (rng.bounded(100) == 0)
            first.prepend(rng.bounded(2) ? QChar(0x00D6) : QChar(0x00F6));
        if (i == Patients / 2)
            g_exactName = first;
        q.addBindValue(i);
        q.addBindValue(first);
        q.addBindValue(rng.bounded(4) ? QString() : randomWord(rng, 1, QString()));
        q.addBindValue(randomWord(rng, 3, QString()));
        q.addBindValue(base.addDays(rng.bounded(30000)).toString(Qt::ISODate));
        q.addBindValue(QDate(2000, 1, 1).addDays(rng.bounded(9000)).toString(Qt::ISODate));
        q.exec();
    }
    t.commit();
}

frmsearchpatient *window()
{
    frmsearchpatient *f = platform::Forms::show<frmsearchpatient>();
    // Painting the list (its first page, some milliseconds) is left out: the goal is the
    // search, which the raw side does without a screen.
    f->frame()->hide();
    return f;
}

void go(benchmark::State &state, const QString &criterion, const QString &text)
{
    frmsearchpatient *f = window();
    for (auto _ : state) {
        f->Combo1->setEditText(criterion);
        f->txtsearchfor->setText(text);
        f->cmdgo->click();
        benchmark::DoNotOptimize(f->patients()->rowCount());
    }
    state.counters["rows"] = f->patients()->rowCount();
}

void showAll(benchmark::State &state, const QString &criterion)
{
    frmsearchpatient *f = window();
    for (auto _ : state) {
        f->Combo1->setEditText(criterion);
        f->Command2->click();
        benchmark::DoNotOptimize(f->patients()->rowCount());
        state.PauseTiming();
        f->cmdrefersh->click();
        state.ResumeTiming();
    }
}

void raw(benchmark::State &state, const QString &sql, const QVariantList &binds)
{
    for (auto _ : state) {
        QSqlQuery q(db::connection());
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        q.exec();
        qint64 n = 0;
        while (q.next()) {
            const QString text = QString::number(q.value(0).toLongLong()) + QLatin1Char('-') +
                                 q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString() +
                                 QLatin1Char(' ') + q.value(3).toString();
            n += text.size();
        }
        benchmark::DoNotOptimize(n);
    }
}

const QString Select = QStringLiteral("SELECT patientId, firstname, middlename, lastname"
                                      " FROM generalinfo ");

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    seed();
    platform::msgboxscript::start();

    struct Case
    {
        const char *name;
        std::function<void(benchmark::State &)> window, raw;
    };
    const QString date = QStringLiteral("1970-03-14");
    const std::vector<Case> cases = {
        {"number", [](auto &s) { go(s, "Patient ID", "500000"); },
         [](auto &s) { raw(s, Select + "WHERE patientId = ? ORDER BY patientId", {500000}); }},
        {"pattern Mo*", [](auto &s) { go(s, "First Name", "Mo*"); },
         [](auto &s) {
             raw(s, Select + "WHERE firstname LIKE ? ORDER BY firstname COLLATE NOCASE, patientId",
                 {"Mo%"});
         }},
        {"exact first name", [](auto &s) { go(s, "First Name", g_exactName); },
         [](auto &s) {
             raw(s,
                 Select + "WHERE firstname = ? COLLATE NOCASE"
                          " ORDER BY firstname COLLATE NOCASE, patientId",
                 {g_exactName});
         }},
        {"date of birth", [&](auto &s) { go(s, "Date Of Birth", date); },
         [&](auto &s) {
             raw(s, Select + "WHERE dateofbirth = ? ORDER BY dateofbirth, patientId", {date});
         }},
        {"non-ASCII start", [](auto &s) { go(s, "First Name", QString::fromUtf8("ö*")); },
         [](auto &s) {
             raw(s,
                 Select + "WHERE firstname >= ? AND firstname < ? OR firstname >= ? AND"
                          " firstname < ? ORDER BY firstname COLLATE NOCASE, patientId",
                 {QString::fromUtf8("Ö"), QString::fromUtf8("×"), QString::fromUtf8("ö"),
                  QString::fromUtf8("÷")});
         }},
        {"show all by number", [](auto &s) { showAll(s, "Patient ID"); },
         [](auto &s) { raw(s, Select + "ORDER BY patientId", {}); }},
        {"show all by last name", [](auto &s) { showAll(s, "Last Name"); },
         [](auto &s) { raw(s, Select + "ORDER BY lastname COLLATE NOCASE, patientId", {}); }},
    };
    for (const Case &c : cases) {
        // Raw first, so that neither side meets a colder cache than the other.
        benchmark::RegisterBenchmark((std::string("raw/") + c.name).c_str(), c.raw)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("window/") + c.name).c_str(), c.window)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (const Case &c : cases) {
        const double w = reporter.of(std::string("window/") + c.name);
        const double r = reporter.of(std::string("raw/") + c.name);
        if (r > 0)
            std::printf("%-22s window %9.3f ms, raw %9.3f ms: ratio %.2fx (goal <= 2x)\n", c.name,
                        w * 1e3, r * 1e3, w / r);
    }

    // The memory a Show All's list holds.
    frmsearchpatient *f = window();
    f->cmdrefersh->click();
    const long before = residentKb();
    f->Combo1->setEditText(QStringLiteral("Last Name"));
    f->Command2->click();
    const long after = residentKb();
    std::printf("show all of %d patients: resident memory grew by %.1f MB (goal < 100 MB)\n",
                f->patients()->rowCount(), (after - before) / 1024.0);
    db::close();
    return 0;
}

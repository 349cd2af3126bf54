// Patient search speed on 1,000,000 patients: each search of the window (Go by number, a name
// pattern, an exact first name, a date, a first name starting with a non-ASCII letter, Show All
// by number and by last name) against the same SELECT read through SQLite's C API into a compact
// list (numbers, offsets, the names' bytes). Goal: at most 1.5x.
// Also the memory the list of a Show All holds against that compact list (goal: at most 1.2x).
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
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {
constexpr int Patients = 1000000;
QTemporaryDir g_dir;
QString g_exactName;

void seed()
{
    QRandomGenerator rng(5);
    db::Transaction t;
    Raw q(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename, lastname,"
                         " dateofbirth, dateandtime) VALUES (?, ?, ?, ?, ?, ?)"));
    const QDate base(1930, 1, 1);
    for (int i = 1; i <= Patients; ++i) {
        QString first = randomWord(rng, 3, QString());
        // One in a hundred starts with a letter beyond ASCII, in either case.
        if (rng.bounded(100) == 0)
            first.prepend(rng.bounded(2) ? QChar(0x00D6) : QChar(0x00F6));
        q.bind(1, i);
        q.bind(2, first);
        q.bind(3, rng.bounded(4) ? QString() : randomWord(rng, 1, QString()));
        q.bind(4, randomWord(rng, 3, QString()));
        q.bind(5, base.addDays(rng.bounded(30000)).toString(Qt::ISODate));
        q.bind(6, QDate(2000, 1, 1).addDays(rng.bounded(9000)).toString(Qt::ISODate));
        q.run();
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

// The list the raw side fills: what a list of a million rows needs at the least.
struct CompactList
{
    std::vector<qint64> ids;
    std::vector<quint32> offsets{0};
    QByteArray names;
    size_t bytes() const
    {
        return ids.capacity() * sizeof(qint64) + offsets.capacity() * sizeof(quint32) +
               size_t(names.capacity());
    }
};

CompactList rawList(const QString &sql, const QVariantList &binds)
{
    CompactList out;
    Raw q(sql);
    for (int i = 0; i < binds.size(); ++i) {
        if (binds[i].typeId() == QMetaType::QString)
            q.bind(i + 1, binds[i].toString());
        else
            q.bind(i + 1, binds[i].toLongLong());
    }
    while (q.step()) {
        out.ids.push_back(q.integer(0));
        out.names.append(q.utf8(1));
        out.names.append(' ');
        out.names.append(q.utf8(2));
        out.names.append(' ');
        out.names.append(q.utf8(3));
        out.offsets.push_back(quint32(out.names.size()));
    }
    return out;
}

void raw(benchmark::State &state, const QString &sql, const QVariantList &binds)
{
    for (auto _ : state) {
        const CompactList list = rawList(sql, binds);
        benchmark::DoNotOptimize(list.ids.data());
    }
}

const QString Select = QStringLiteral("SELECT patientId, firstname, middlename, lastname"
                                      " FROM generalinfo ");

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setProgramFolder(g_dir.path());
    cachedFixture(QStringLiteral("search-1m-v1"), seed);
    g_exactName = db::scalar(QStringLiteral("SELECT firstname FROM generalinfo"
                                            " WHERE patientId = ?"),
                             {Patients / 2})
                      .toString();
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
            std::printf("%-22s window %9.3f ms, raw %9.3f ms: ratio %.2fx (goal <= 1.5x)\n", c.name,
                        w * 1e3, r * 1e3, w / r);
    }

    // The memory a Show All's list holds, against the compact list of the same rows.
    frmsearchpatient *f = window();
    f->Combo1->setEditText(QStringLiteral("Last Name"));
    f->Command2->click();
    const size_t held = f->patients()->bytes();
    const CompactList compact = rawList(Select + "ORDER BY lastname COLLATE NOCASE, patientId", {});
    std::printf("show all of %d patients: the list holds %.1f MB, the compact list %.1f MB: "
                "ratio %.2fx (goal <= 1.2x)\n",
                f->patients()->rowCount(), held / 1e6, compact.bytes() / 1e6,
                double(held) / double(compact.bytes()));
    f->cmdrefersh->click();
    db::close();
    return 0;
}

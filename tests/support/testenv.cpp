/*
 * Builds and tears down the program folder for one test, and gives tests helpers for the account,
 * table rows, audit events, logging in, waiting for modal dialogs and reading the selected
 * patient. The constructor points the program at a temporary folder and fills it with the resource
 * files before the database is used. The destructor unloads forms and the main window before
 * closing the database, then stops the scripts and resets the session, so each test starts from
 * the same state.
 */
#include "support/testenv.h"
#include "services/servicetables.h"

#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "records/patientprocedures.h"
#include "services/passwordhash.h"
#include "services/session.h"
#include "shell/frmlogin.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

TestEnv::TestEnv()
{
    // The open database is closed before the program folder moves; db::live().handle() at the end
    // opens it again once the files and the session are in place.
    db::close();
    platform::setProgramFolder(m_dir.path());
    const QDir res(QStringLiteral(ZEVRA_RESOURCE_DIR));
    for (const QFileInfo &file : res.entryInfoList(QDir::Files)) {
        const QString target = QDir(m_dir.path()).filePath(file.fileName());
        // The code books are megabytes: each test links them instead of copying them.
        if (file.size() > 1024 * 1024 && QFile::link(file.absoluteFilePath(), target))
            continue;
        // Small files are copied, and so is any large one whose link could not be made.
        QFile::copy(file.absoluteFilePath(), target);
    }
    platform::msgboxscript::start();
    platform::filedialogscript::start();
    platform::setEndProgramRecorded(true);
    platform::resetProgramEnded();
    platform::unpinNow();
    resetSession();
    db::live().handle();
}

TestEnv::~TestEnv()
{
    // Windows go before the database closes; the DeferredDelete events are sent so that objects
    // given to deleteLater are gone before db::close() runs.
    platform::Forms::unloadAll();
    delete mdifrmzevra::instance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db::close();
    platform::msgboxscript::stop();
    platform::filedialogscript::stop();
    platform::resetProgramEnded();
    platform::unpinNow();
    resetSession();
}

QString TestEnv::path(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

void TestEnv::seedAccount(const QString &user, const QString &password, bool hashed)
{
    // The account always has the id U1 and the role Administrator; only the password's form
    // depends on hashed.
    servicetables::writeAccount({QStringLiteral("U1"), user, QStringLiteral("Administrator"),
                                 hashed ? passwordhash::hash(password) : password});
}

QVector<db::Row> TestEnv::rows(const QString &table)
{
    // The table name is put into the SQL text as it is, so only a table name belongs there.
    return db::live().select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
}

QStringList TestEnv::auditEvents()
{
    QStringList out;
    // Column 0 and column 1 of each row, joined with '|'.
    for (const auto &r : rows(QStringLiteral("log_viewer")))
        out.append(r[0].toString() + QLatin1Char('|') + r[1].toString());
    return out;
}

mdifrmzevra *TestEnv::login(const QString &user, const QString &password)
{
    // An account is seeded only when none is stored, so an account the test seeded itself is kept,
    // and the given user and password must then match it.
    if (!servicetables::readAccount())
        seedAccount(user, password);
    auto *login = platform::Forms::show<frmLogin>();
    login->txtUserName->setText(user);
    login->txtPassword->setText(password);
    // The result is whatever mdifrmzevra::instance() holds after the click.
    login->cmdOK->click();
    return mdifrmzevra::instance();
}

void whenModal(std::function<void(QWidget *)> callback, int timeoutMs)
{
    // The timer and the clock live on the heap and are freed inside the lambda, either when a
    // visible modal widget turns up or once timeoutMs has passed, with a warning; the timer goes
    // through deleteLater because it is the one emitting.
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, callback, timeoutMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            // The timer is stopped before the callback, so a callback that waits in its own event
            // loop is not entered again by another tick.
            callback(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            qWarning("whenModal: no modal window appeared");
        }
    });
    timer->start();
}

void closeIfLeftOpen(QWidget *w)
{
    QPointer<QWidget> guard(w);
    // The QPointer turns null if the dialog is deleted before the zero timer fires, so a dialog
    // that is already gone is not touched.
    QTimer::singleShot(0, [guard] {
        if (guard && guard->isVisible())
            guard->close();
    });
}

bool selectedPatient(qint64 &id)
{
    const auto chosen =
        patientprocedures::SelectedPatient(patientprocedures::SharedNumber::OwnRowOnly);
    // id is written only when a patient is chosen; on false it keeps the value it had.
    if (chosen)
        id = chosen->patientId;
    return chosen.has_value();
}

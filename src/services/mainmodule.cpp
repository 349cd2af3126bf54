#include "services/mainmodule.h"
#include "services/servicetables.h"
#include "services/wordtables.h"

#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/session.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

namespace mainmodule {

bool LoadUserCredentials()
{
    Session &s = session();
    const auto account = servicetables::readAccount();
    s.StoredUser = account ? account->username : QString();
    s.StoredPassword = account ? account->password : QString();
    return account && !s.StoredUser.isEmpty() && !s.StoredPassword.isEmpty();
}

void AppendAuditRow(const QString &user, const QString &event)
{
    const QDateTime when = platform::now();
    // A user nobody typed yet is the empty text, never NULL: a null string binds as NULL.
    const QString name = user.isNull() ? QString(QLatin1String("")) : user;
    servicetables::appendAudit(name, event, when.date().toString(QStringLiteral("yyyy-MM-dd")),
                               when.time().toString(QStringLiteral("HH:mm:ss")));
}

bool FolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isDir();
}

bool isNumber(const QString &text)
{
    const QLocale locale;
    const QString dec = QRegularExpression::escape(locale.decimalPoint());
    const QString grp = QRegularExpression::escape(locale.groupSeparator());
    // Sign, digits with group separators, one decimal separator, an exponent; blanks around.
    const QRegularExpression re(
        QStringLiteral("^\\s*[+-]?(?:\\d(?:\\d|%1)*(?:%2\\d*)?|%2\\d+)(?:[eE][+-]?\\d+)?\\s*$")
            .arg(grp, dec));
    return re.match(text).hasMatch();
}

bool isEmail(const QString &text)
{
    return text.size() >= 3 && text.contains(QLatin1Char('@'));
}

void clearBox(QWidget *box)
{
    if (auto *le = qobject_cast<QLineEdit *>(box))
        le->clear();
    else if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
        pe->clear();
    else if (auto *te = qobject_cast<QTextEdit *>(box))
        te->clear();
    else if (auto *cb = qobject_cast<QComboBox *>(box))
        cb->setEditText(QString());
}

namespace {
void refocus(QWidget *box)
{
    if (!box)
        return;
    box->setFocus(Qt::OtherFocusReason);
    // The focus is still moving away when a leave handler runs: take it back afterwards too.
    QPointer<QWidget> guard(box);
    QTimer::singleShot(0, box, [guard] {
        if (guard)
            guard->setFocus(Qt::OtherFocusReason);
    });
}
} // namespace

void ValidateNumber(const QString &text, QWidget *box)
{
    if (isNumber(text))
        return;
    platform::msgBox(QStringLiteral("Please enter a valid number"), QMessageBox::Ok,
                     platform::Icon::Warning);
    clearBox(box);
    refocus(box);
}

void ValidateEmail(const QString &text, QWidget *box)
{
    if (isEmail(text))
        return;
    platform::msgBox(QStringLiteral("Please enter a valid email"), QMessageBox::Ok,
                     platform::Icon::Warning);
    refocus(box);
    clearBox(box);
}

namespace {
Q_LOGGING_CATEGORY(lcFailure, "zevra.failure")

void show(int number, QWidget *box, const QString &cause)
{
    platform::beep();
    const auto info = [](const char *text) {
        platform::msgBox(QString::fromUtf8(text), QMessageBox::Ok, platform::Icon::Information);
    };
    switch (number) {
    case err::TextNotFound:
        platform::msgBox(QStringLiteral("Text Not Found"), QMessageBox::Ok,
                         platform::Icon::Warning);
        if (box)
            box->setFocus();
        return;
    case err::FileNotFound:
        info("No image available or image file has been deleted");
        return;
    case err::DeviceUnavailable:
        info("Device not ready");
        return;
    case err::NoCurrentRecord:
        info("No data available");
        return;
    case err::InvalidRow:
        info("No image available");
        return;
    default:
        break;
    }
    // The catch-all keeps its text; a known cause (a damaged file, a full disk) follows it.
    QString text = QStringLiteral("Please contact to Software Vendor");
    if (!cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    const auto answer = platform::msgBox(text, QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        platform::endProgram();
}
} // namespace

void ReportError(int number, QWidget *box, const QString &cause)
{
    if (cause.isEmpty())
        qCWarning(lcFailure, "failure %d", number);
    else
        qCWarning(lcFailure, "failure %d: %s", number, qUtf8Printable(cause));
    show(number, box, cause);
}

void ReportError(const RuntimeError &e, QWidget *box)
{
    // what() is built without the values bound to a statement, so no patient's data or password
    // reaches the log.
    qCWarning(lcFailure, "failure %d: %s", e.number(), e.what());
    show(e.number(), box, e.cause());
}

void FillWordLists()
{
    Session &s = session();
    // Each word goes from the statement into its list, which sorts once.
    const auto fill = [](std::unique_ptr<clsAutoComplete> &list, const char *table) {
        // Saves: 60,000 pages faulted in at a second log-in with 5 x 1,000,000 words
        // (bench_session, session start, warm). A new log-in's words fill the memory the last
        // log-in's took.
        clsAutoComplete::Batch words = list ? list->release() : clsAutoComplete::Batch();
        list = std::make_unique<clsAutoComplete>();
        wordtables::eachWordRow(table,
                                [&words](qint64, QByteArrayView word) { words.addUtf8(word); });
        list->AddBatch(std::move(words));
    };
    fill(s.AcGeneral, wordtables::GeneralWords);
    fill(s.AcImages, wordtables::ImageWords);
    fill(s.AcMedication, wordtables::MedicationWords);
    fill(s.AcClinical, wordtables::ClinicalWords);
    fill(s.AcTests, wordtables::TestWords);
}

} // namespace mainmodule

#pragma once

#include "reports/reportstables.h"
#include "reports/reportwriter.h"

#include <QDateTime>
#include <QFont>
#include <QString>

class QTextDocument;
class ReportSource;

// Composes a whole report into an empty document: the dated letterhead from the two profiles,
// then, chosen by the request, the patient block and a body read from the requesting window.
namespace reportcomposer {

struct Letterhead
{
    reportstables::ClinicProfile clinic;
    reportstables::PhysicianProfile physician;
    QDateTime when;
};

// printFrom and printWhat are matched exactly: any other value gives the letterhead alone (an
// unknown source) or the letterhead and the patient block (an unknown kind).
void compose(QTextDocument *doc, const Letterhead &head, const QString &printFrom,
             const QString &printWhat, const ReportSource &source);
// The same, kept as the writer's steps: the source is read here, on its window's thread, and the
// steps written into a document on any thread (in a document whose default font is given).
ReportScript compose(const Letterhead &head, const QString &printFrom, const QString &printWhat,
                     const ReportSource &source, const QFont &defaultFont);

// The rule under the date and the letterhead.
QString rule();

} // namespace reportcomposer

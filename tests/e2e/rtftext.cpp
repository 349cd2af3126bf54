// rtftext FILE: reads an RTF file with the tests' strict reader and prints the text of its
// paragraphs, one a line, in UTF-8. Exits 1 with the reader's reason when it refuses the file, so
// an end-to-end walk checks an exported report with the same reader as the unit tests.
#include "support/rtfreader.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: rtftext FILE\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "rtftext: %s: %s\n", qUtf8Printable(path),
                     qUtf8Printable(file.errorString()));
        return 1;
    }
    const RtfDocument doc = readRtf(file.readAll());
    if (!doc.error.isEmpty()) {
        std::fprintf(stderr, "rtftext: %s: %s\n", qUtf8Printable(path), qUtf8Printable(doc.error));
        return 1;
    }
    for (const RtfParagraph &p : doc.paragraphs) {
        QString line = p.text();
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

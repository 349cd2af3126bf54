#pragma once

#include <QApplication>
#include <QString>
#include <QTest>

// The main of a test program that also plays another program in a child process: with `variable`
// set in its environment it runs `child` on the variable's value instead of the tests.
template <class Test>
int testMainOrChild(int argc, char **argv, const char *variable, int (*child)(const QString &))
{
    if (const QString value = qEnvironmentVariable(variable); !value.isEmpty()) {
        QCoreApplication app(argc, argv);
        return child(value);
    }
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

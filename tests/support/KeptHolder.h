// A second program that holds a kept file while a test runs: the test starts
// its own executable again with "--hold-kept <file>"; that run takes the
// file's lock, says "held" and keeps it until its input is closed. Tests
// that use it have KEPT_HOLDER_MAIN(TestClass) as their main.
#pragma once

#include "KTTempNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace KeptHolder {

inline const QString KArgument = QStringLiteral("--hold-kept");

// The holder's side; its exit code.
inline int Hold(const QString& kept)
{
    if (!TempNames::HoldKept(kept))
        return 1;
    QFile out;
    QFile in;
    if (!out.open(stdout, QIODevice::WriteOnly) || !in.open(stdin, QIODevice::ReadOnly))
        return 2;
    out.write("held\n");
    out.flush();
    in.readAll(); // until the test closes it
    return 0;
}

// The test's side: starts the holder of kept; true once it holds the file.
// other.closeWriteChannel() lets it go and end.
inline bool Start(QProcess& other, const QString& kept)
{
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {KArgument, kept});
    return other.waitForReadyRead(30000) && other.readLine().trimmed() == QByteArray("held");
}

} // namespace KeptHolder

#define KEPT_HOLDER_MAIN(TestClass)                                                                          \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        if (app.arguments().value(1) == KeptHolder::KArgument)                                               \
            return KeptHolder::Hold(app.arguments().value(2));                                               \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

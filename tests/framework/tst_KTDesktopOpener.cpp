// Handing files and addresses to the desktop's opener: a stand-in xdg-open on
// PATH that notes what it was given and answers as told. The program starts
// as the real one does, with a short-lived application object before the
// window's, and the opener it found then still takes the addresses.
#include "HermeticEnv.h"
#include "KTDesktopOpener.h"
#include "KTUtilsGui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

HermeticEnv* Env = nullptr;

QString Desktop()
{
    return Env->Root() + QStringLiteral("/desktop");
}

} // namespace

class TestKTDesktopOpener : public QObject
{
    Q_OBJECT
private slots:
    void answersReachTheUser_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("handed"); // what the opener is given
        QTest::addColumn<int>("exitCode");
        QTest::newRow("web page, no browser")
            << "http://127.0.0.1:9/page/support?ACTION=support&LANG=English"
            << "http://127.0.0.1:9/page/support?ACTION=support&LANG=English" << 3;
        QTest::newRow("web page opened") << "https://127.0.0.1:9/help"
                                         << "https://127.0.0.1:9/help" << 0;
        QTest::newRow("file, no program for it") << "file:///tmp/Some%20Song.mp3"
                                                 << "/tmp/Some Song.mp3" << 3;
        QTest::newRow("folder opened") << "file:///tmp/"
                                       << "/tmp/" << 0;
    }
    void answersReachTheUser()
    {
        QFETCH(QString, address);
        QFETCH(QString, handed);
        QFETCH(int, exitCode);
        const QString asked = Desktop() + "/asked";
        const QString answer = Desktop() + "/answer";
        const QString done = Desktop() + "/done";
        for (const QString& file : {asked, answer, done})
            QFile::remove(file);
        int failures = 0;
        QVERIFY(OpenURL(nullptr, address, [&failures] { ++failures; }));
        // The opener has it and has not answered: the caller goes on meanwhile.
        QTRY_COMPARE(QString::fromUtf8(HermeticEnv::ReadFile(asked)), handed);
        QCOMPARE(failures, 0);
        HermeticEnv::WriteFile(answer, QByteArray::number(exitCode));
        QTRY_VERIFY(QFile::exists(done));
        if (exitCode != 0) {
            QTRY_COMPARE(failures, 1);
        } else {
            // The opener's end has been seen once a second hand-over's has.
            QVERIFY(OpenURL(nullptr, "https://127.0.0.1:9/second", [&failures] { failures += 10; }));
            QTRY_VERIFY(QFile::exists(asked) && HermeticEnv::ReadFile(asked) == "https://127.0.0.1:9/second");
            HermeticEnv::WriteFile(answer, "3");
            QTRY_COMPARE(failures, 10);
        }
    }

    // Without an opener on PATH the caller learns it at once.
    void noOpenerFailsAtOnce()
    {
        // A second opener is never looked for; Qt's own launch without one is what remains.
        QDesktopServices::unsetUrlHandler("http");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(Env->Root() + "/no-programs"));
        qunsetenv("BROWSER");
        int failures = 0;
        const bool opened = OpenURL(nullptr, "http://127.0.0.1:9/x", [&failures] { ++failures; });
        qputenv("PATH", path);
        QVERIFY(!opened);
        QCOMPARE(failures, 1);
    }
};

int main(int argc, char** argv)
{
    HermeticEnv env;
    Env = &env;
    QDir().mkpath(Desktop());
    HermeticEnv::WriteFile(
        Desktop() + "/xdg-open",
        QString(
            "#!/bin/sh\nrm -f '%1/answer' '%1/done'\nprintf '%s' \"$1\" > '%1/asked'\n"
            // Never left behind: it gives up after a minute without an answer.
            "n=0; while [ ! -e '%1/answer' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
            "code=$(cat '%1/answer' 2>/dev/null || echo 3)\nrm -f '%1/asked'\ntouch '%1/done'\nexit $code\n")
            .arg(Desktop())
            .toUtf8());
    QFile::setPermissions(Desktop() + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(Desktop()) + ":" + qgetenv("PATH"));
    // As the program starts: an application object for the switches, gone before the window's.
    {
        QCoreApplication switches(argc, argv);
    }
    QApplication app(argc, argv);
    TestKTDesktopOpener test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KTDesktopOpener.moc"

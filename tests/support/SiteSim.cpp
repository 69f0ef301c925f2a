#include "SiteSim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

namespace {

QString BinDir()
{
    const QString dir = qEnvironmentVariable("TW_BIN_DIR");
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

} // namespace

QString TSiteSim::Executable()
{
    return QDir(BinDir()).filePath(QStringLiteral("tunewell-sitesim"));
}

QList<TSiteSim::TSong> TSiteSim::Catalogue()
{
    QProcess process;
    process.start(Executable(), {QStringLiteral("--catalogue")});
    process.waitForFinished(10000);
    QList<TSong> songs;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // The empty piece after the last newline, like any line with fewer than eight fields, is
        // no song.
        if (f.size() < 8)
            continue;
        songs.append({f[0], f[1], f[2], f[3].toInt(), f[4], f[5], f[6], f[7] == QLatin1String("large")});
    }
    return songs;
}

TSiteSim::~TSiteSim()
{
    Stop();
}

bool TSiteSim::Start(const QStringList& extraArgs)
{
    Stop();
    // A proxy configured on the machine must not stand between a test and its site.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        QByteArray list = qgetenv(name);
        if (!list.split(',').contains("127.0.0.1"))
            qputenv(name, list.isEmpty() ? QByteArray("127.0.0.1,localhost") : list + ",127.0.0.1,localhost");
    }
    m_tls = extraArgs.contains(QStringLiteral("--tls-cert"));
    // Generated audio is shared by every test of the build, never by the user's cache.
    const QString data = QDir(BinDir()).absoluteFilePath(QStringLiteral("../sitesim-data"));
    QStringList logging;
    if (m_requestLog.isEmpty()) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(m_requestLog, QIODevice::Append);
        logging << QStringLiteral("--log-requests");
    }
    m_process.start(Executable(), QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                              QStringLiteral("--data"), data} +
                                      logging + extraArgs);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start ") + Executable();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on https?://[^:]+:(\\d+)/"));
    QByteArray output;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    m_error = QStringLiteral("the site did not start: ") + QString::fromUtf8(output);
    Stop();
    return false;
}

void TSiteSim::Stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // A child that ignores the polite request for five seconds is killed.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_port = 0;
}

QString TSiteSim::Url(const QString& pathAndQuery) const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + Host() + pathAndQuery;
}

QString TSiteSim::ShippedConstants()
{
    QFile file(QDir(BinDir()).filePath(QStringLiteral("const.dat")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TSiteSim::DemoProfile()
{
    QFile file(QDir(BinDir()).filePath(QStringLiteral("oem.const.dat")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool TSiteSim::WriteProgramConstants(const QString& programDir) const
{
    const QString shipped = ShippedConstants();
    const QString demo = DemoProfile();
    if (shipped.isEmpty() || demo.isEmpty())
        return false;
    QDir().mkpath(programDir);
    const auto write = [&programDir](const QString& name, const QString& text) {
        QFile file(QDir(programDir).filePath(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text.toUtf8()) == text.toUtf8().size();
    };
    return write(QStringLiteral("const.dat"), shipped) &&
           write(QStringLiteral("oem.const.dat"), Rebase(demo));
}

QString TSiteSim::Rebase(const QString& text) const
{
    QString out = text;
    return out.replace(DemoHost(), Host());
}

QString TSiteSim::Get(const QString& pathAndQuery) const
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(Url(pathAndQuery))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString text = QString::fromUtf8(reply->readAll());
    delete reply;
    return text;
}

qint64 TSiteSim::Stat(const QString& name) const
{
    // The "=" belongs to the prefix, so "range" does not match "ranges=2"; a counter that is not
    // listed gives -1.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : Get(QStringLiteral("/admin/stats")).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).toLongLong();
    }
    return -1;
}

#include "ReleaseFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

bool WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray Sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

bool Run(const QString& program, const QStringList& arguments, QString* error, QByteArray* out = nullptr,
         const QString& workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, arguments);
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

} // namespace

bool TReleaseFixture::Gpg(const QString& home, const QStringList& arguments, QByteArray* out)
{
    return Run(QStringLiteral("gpg"),
               QStringList{QStringLiteral("--homedir"), home, QStringLiteral("--batch"),
                           QStringLiteral("--yes"), QStringLiteral("--pinentry-mode"),
                           QStringLiteral("loopback"), QStringLiteral("--passphrase"), QString()} +
                   arguments,
               &m_error, out);
}

bool TReleaseFixture::MakeKey(const QString& home, QString* fingerprint)
{
    QDir().mkpath(home);
    QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!Gpg(home, {QStringLiteral("--quick-gen-key"), QStringLiteral("Release Test <release@test.invalid>"),
                    QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")}))
        return false;
    QByteArray listing;
    if (!Gpg(home, {QStringLiteral("--with-colons"), QStringLiteral("--list-secret-keys")}, &listing))
        return false;
    for (const QByteArray& line : listing.split('\n')) {
        if (line.startsWith("fpr:")) {
            *fingerprint = QString::fromLatin1(line.split(':').value(9));
            return true;
        }
    }
    m_error = QStringLiteral("gpg listed no fingerprint");
    return false;
}

bool TReleaseFixture::Prepare(const QString& root)
{
    m_root = root;
    QDir().mkpath(root);
    // Short homes: the agent's socket path has a length limit.
    m_releaseHome = root + QStringLiteral("/g1");
    m_otherHome = root + QStringLiteral("/g2");
    if (!MakeKey(m_releaseHome, &m_releaseKey) || !MakeKey(m_otherHome, &m_otherKey))
        return false;
    QByteArray armored;
    if (!Gpg(m_releaseHome, {QStringLiteral("--armor"), QStringLiteral("--export"), m_releaseKey}, &armored))
        return false;
    return WriteText(KeyFile(), armored);
}

TReleaseFixture::~TReleaseFixture()
{
    for (const QString& home : {m_releaseHome, m_otherHome}) {
        if (!home.isEmpty())
            QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), home,
                                                          QStringLiteral("--kill"), QStringLiteral("all")});
    }
}

bool TReleaseFixture::BuildZipapp(const QString& target, const QString& version, bool starts, qint64 padBytes)
{
    const QString source = m_root + QStringLiteral("/zipapp-src");
    QDir(source).removeRecursively();
    QByteArray main = "import json, sys\n";
    if (!starts)
        main += "sys.exit('this release is broken')\n";
    main += "VERSION = '" + version.toUtf8() +
            "'\n"
            "with open(" +
            QByteArray("'") + RecordFile().toUtf8() + "'" +
            ", 'a') as f:\n"
            "    f.write(VERSION + ': ' + ' '.join(sys.argv[1:]) + '\\n')\n"
            "if '--version' in sys.argv[1:]:\n"
            "    print(VERSION)\n"
            "    sys.exit(0)\n"
            "address = sys.argv[-1]\n"
            "print(json.dumps({'_type': 'playlist', 'id': 'standin', 'title': 'stand-in', 'entries': [\n"
            "    {'id': 'standin' + VERSION.replace('.', ''), 'title': 'stand-in ' + VERSION,\n"
            "     'url': 'http://127.0.0.1:9/v/standin', 'duration': 61}]}))\n";
    if (!WriteText(source + QStringLiteral("/__main__.py"), main))
        return false;
    if (padBytes > 0) {
        QByteArray pad(padBytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < pad.size(); ++i)
            pad[i] = char(QRandomGenerator::global()->bounded(256));
        if (!WriteText(source + QStringLiteral("/pad.bin"), pad))
            return false;
    }
    QFile::remove(target);
    return Run(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("zipapp"), source, QStringLiteral("-o"), target,
                QStringLiteral("-p"), QStringLiteral("/usr/bin/python3")},
               &m_error);
}

bool TReleaseFixture::PublishExtractor(const QString& dir, const QString& version, TFlaw flaw,
                                       qint64 padBytes)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString program = dir + QStringLiteral("/yt-dlp");
    if (!BuildZipapp(program, version, flaw != TFlaw::DoesNotStart, padBytes))
        return false;
    // Other files of a release are listed too; only "yt-dlp" is ours.
    const QByteArray sums =
        "0000000000000000000000000000000000000000000000000000000000000000  yt-dlp_linux\n" + Sha256(program) +
        "  yt-dlp\n" + "1111111111111111111111111111111111111111111111111111111111111111  yt-dlp.exe\n";
    const QString sumsFile = dir + QStringLiteral("/SHA2-256SUMS");
    if (!WriteText(sumsFile, sums))
        return false;
    const QString home = flaw == TFlaw::OtherKey ? m_otherHome : m_releaseHome;
    const QString key = flaw == TFlaw::OtherKey ? m_otherKey : m_releaseKey;
    if (!Gpg(home, {QStringLiteral("--local-user"), key, QStringLiteral("--output"),
                    dir + QStringLiteral("/SHA2-256SUMS.sig"), QStringLiteral("--detach-sign"), sumsFile}))
        return false;
    if (flaw == TFlaw::TamperedSums) {
        QByteArray changed = sums;
        changed.replace("yt-dlp_linux", "yt-dlp_linuX");
        if (!WriteText(sumsFile, changed))
            return false;
    }
    if (flaw == TFlaw::TamperedFile) {
        QFile file(program);
        if (!file.open(QIODevice::Append) || file.write("#") != 1)
            return false;
    }
    return true;
}

bool TReleaseFixture::PublishRuntime(const QString& dir, const QString& asset, const QString& version,
                                     TFlaw flaw)
{
    QDir(dir).removeRecursively();
    const QString source = dir + QStringLiteral("/src");
    QDir().mkpath(source);
    const QByteArray script = "#!/bin/sh\n"
                              "echo \"deno-" +
                              version.toUtf8() + ": $*\" >> '" + RecordFile().toUtf8() +
                              "'\n"
                              "echo 'deno " +
                              version.toUtf8() +
                              " (stable, release, x86_64-unknown-linux-gnu)'\n"
                              "echo 'v8 13.0'\n";
    if (!WriteText(source + QStringLiteral("/deno"), script))
        return false;
    QFile::setPermissions(source + QStringLiteral("/deno"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString zip = dir + QLatin1Char('/') + asset;
    // Made as the publisher's are: deflated, the binary's mode kept.
    const QString pack = QStringLiteral("import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    z.write(sys.argv[2], 'deno')\n");
    if (!Run(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), pack, zip, source + QStringLiteral("/deno")}, &m_error))
        return false;
    QDir(source).removeRecursively();
    if (!WriteText(zip + QStringLiteral(".sha256sum"), Sha256(zip) + "  " + asset.toUtf8() + "\n"))
        return false;
    if (flaw == TFlaw::TamperedFile) {
        QFile file(zip);
        if (!file.open(QIODevice::Append) || file.write("x") != 1)
            return false;
    }
    return true;
}

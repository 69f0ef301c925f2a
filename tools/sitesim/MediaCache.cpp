#include "MediaCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_lock;
// One lock per file, so a slow large file does not hold up the short ones.
std::map<std::string, std::unique_ptr<std::mutex>> g_fileLocks;

// g_lock covers only the lookup, not the making of the file. Entries are never removed and each
// mutex has its own allocation, so the reference stays valid after g_lock is released.
std::mutex& FileLock(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto& slot = g_fileLocks[path];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

// True only if ffmpeg ended normally with code 0. If the program cannot be started or runs beyond
// 15 minutes, waitForFinished returns false.
bool RunFfmpeg(const QStringList& args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                      args);
    if (!process.waitForFinished(15 * 60 * 1000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The temporary file lies beside its target, so the rename stays within one file system.
QString TempName(const QString& target)
{
    return target + QStringLiteral(".part%1").arg(QRandomGenerator::global()->generate(), 0, 16);
}

} // namespace

TMediaCache::TMediaCache(std::string folder) : m_folder(std::move(folder))
{
    QDir().mkpath(QString::fromStdString(m_folder));
}

const char* TMediaCache::ContentType(const TSong& song)
{
    return song.Kind == TAudioKind::WebmOpus ? "audio/webm" : "audio/mp4";
}

const char* TMediaCache::Extension(const TSong& song)
{
    return song.Kind == TAudioKind::WebmOpus ? "webm" : "m4a";
}

std::string TMediaCache::MediaPath(const TSong& song)
{
    const std::string path = m_folder + "/" + song.Id + "." + Extension(song);
    std::lock_guard<std::mutex> guard(FileLock(path));
    // The size is 0 for a missing file as well as an empty one, so both are made anew. Nothing
    // else is compared: after a change to a seed's length the old file is still used until it is
    // deleted.
    if (QFileInfo(QString::fromStdString(path)).size() > 0)
        return path;
    return Generate(song, path) ? path : std::string();
}

bool TMediaCache::Generate(const TSong& song, const std::string& target)
{
    const QString out = QString::fromStdString(target);
    const QString tmp = TempName(out);
    // Each song gets its own pitch pair so decoded audio can be told apart.
    const size_t index = size_t(&song - Songs().data());
    const int left = 220 + int(index) * 20;
    const int right = left + 110;
    bool ok = false;
    if (song.Large) {
        // A minute of noise encoded once, then repeated by stream copy: big
        // and decodable in seconds rather than minutes.
        const QString part = TempName(out) + QStringLiteral(".m4a");
        ok = RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=d=60:c=pink:r=44100:a=0.3"), QStringLiteral("-ac"),
                        QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                        QStringLiteral("-b:a"), QStringLiteral("320k"), part});
        const int loops = song.Seconds / 60;
        ok = ok && RunFfmpeg({QStringLiteral("-stream_loop"), QString::number(loops - 1),
                              QStringLiteral("-i"), part, QStringLiteral("-c"), QStringLiteral("copy"),
                              QStringLiteral("-f"), QStringLiteral("mp4"), tmp});
        QFile::remove(part);
    } else {
        const QString source = QStringLiteral("aevalsrc=0.25*sin(2*PI*%1*t)|0.25*sin(2*PI*%2*t):s=44100:d=%3")
                                   .arg(left)
                                   .arg(right)
                                   .arg(song.Seconds);
        QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
        if (song.Kind == TAudioKind::WebmOpus)
            args << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a")
                 << QStringLiteral("96k") << QStringLiteral("-f") << QStringLiteral("webm");
        else
            args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
                 << QStringLiteral("128k") << QStringLiteral("-f") << QStringLiteral("mp4");
        args << tmp;
        ok = RunFfmpeg(args);
    }
    // A link publishes the file whole, also to other site processes sharing the
    // folder, and never replaces one that another process published first: the
    // encoder's output differs from run to run (the container's times), and a
    // stream changed under a download in progress would end its continuation.
    if (ok && ::link(tmp.toLocal8Bit().constData(), target.c_str()) == 0) {
        QFile::remove(tmp);
        return true;
    }
    const bool published = ok && errno == EEXIST;
    QFile::remove(tmp);
    return published;
}

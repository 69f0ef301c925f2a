// The download archive at scale: a file of LINES songs, looked up and added
// to once per song as a run does. Two ways side by side: the archive read
// whole for each look-up and each addition (a fresh TDownloadArchive each
// time), and one archive kept for the run and refreshed before each use.
// Prints, for each way, the first read, the cost per song and the resident
// memory the kept archive holds; and the same for an empty archive, the run
// without the cost of a large file. Each way runs in a process of its own, so
// that its memory is its own.
//   bench_archive [LINES] [SONGS]
#include "DownloadArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void WriteArchive(const QString& name, int lines)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(1);
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += QByteArray("Song") + QByteArray::number(i).rightJustified(7, '0') +
                "\t/home/user/Music/Some Artist - A Song Title Number " + QByteArray::number(i) + ".mp3\n";
    file.write(text);
}

struct TFigures
{
    double FirstMs = 0;
    double PerSongMs = 0;
    long KeptKiB = 0;
};

// kept: one archive for the run; otherwise a fresh one for each use.
TFigures Run(const QString& name, int songs, bool kept)
{
    TFigures figures;
    const long before = StatusKiB("VmRSS:");
    std::unique_ptr<TDownloadArchive> archive = std::make_unique<TDownloadArchive>(name);
    auto start = std::chrono::steady_clock::now();
    if (!archive->Refresh())
        std::exit(1);
    figures.FirstMs = Ms(std::chrono::steady_clock::now() - start);
    figures.KeptKiB = StatusKiB("VmRSS:") - before;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < songs; ++i) {
        const QString id = QStringLiteral("New%1x%2").arg(kept).arg(i);
        if (!kept)
            archive = std::make_unique<TDownloadArchive>(name);
        if (!archive->Refresh() || archive->Contains(id))
            std::exit(1);
        if (!kept)
            archive = std::make_unique<TDownloadArchive>(name);
        if (!archive->Add(id, QStringLiteral("/home/user/Music/new %1.mp3").arg(i)))
            std::exit(1);
    }
    figures.PerSongMs = Ms(std::chrono::steady_clock::now() - start) / songs;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int songs = argc > 2 ? std::atoi(argv[2]) : 10;
    if (argc > 4) { // one way, in this process: LINES SONGS KEPT FILE
        const bool kept = std::atoi(argv[3]) != 0;
        const QString name = QString::fromLocal8Bit(argv[4]);
        WriteArchive(name, lines);
        const TFigures f = Run(name, songs, kept);
        std::printf("%-8d %-20s %14.1f %14.2f %14.1f %14.0f\n", lines,
                    kept ? "kept, refreshed" : "read at each use", f.FirstMs, f.PerSongMs, f.KeptKiB / 1024.0,
                    StatusKiB("VmHWM:") / 1024.0);
        return 0;
    }
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("archive.txt"));
    std::printf("%-8s %-20s %14s %14s %14s %14s\n", "lines", "way", "first_read_ms", "per_song_ms",
                "held_MiB", "peak_MiB");
    std::fflush(stdout);
    for (const int count : {0, lines})
        for (const bool kept : {false, true}) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedChannels);
            one.start(app.applicationFilePath(),
                      {QString::number(count), QString::number(songs), QString::number(kept ? 1 : 0), name});
            if (!one.waitForFinished(-1) || one.exitCode() != 0)
                return 1;
        }
    return 0;
}

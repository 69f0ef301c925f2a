// Times song tasks run through the scheduler in process: every task goes the
// whole way (first address, resolver, media stream) and all run at once.
//
//   bench_tasks BASE FOLDER ID COUNT  -> "total_bytes seconds"
//
// BASE is the site's "http://host:port"; the COUNT tasks fetch the same song.
// Their first addresses differ only in the letter case of the scheme, which
// the address rule ignores, so that the list takes each as a task of its own.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "MultiDownloader.h"
#include "YoutubeFLVGet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {

QString SchemeVariant(const QString& base, int n)
{
    QString scheme = QStringLiteral("http");
    for (int bit = 0; bit < 4; ++bit) {
        if ((n >> bit) & 1)
            scheme[bit] = scheme[bit].toUpper();
    }
    return scheme + base.mid(base.indexOf(QLatin1String("://")));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_tasks BASE FOLDER ID COUNT\n");
        return 2;
    }
    const QString base = args.value(1);
    const QString folder = args.value(2);
    const QString id = args.value(3);
    const int count = std::clamp(args.value(4).toInt(), 1, 16);

    TMultiDownloader md;
    md.SetMaxTasks(count);
    md.OnBeforeFlvGet = [&](QObject* sender) {
        auto* g = qobject_cast<TYoutubeFLVGet*>(sender);
        g->SetMethod(KFromGetInfo);
        g->SetYoutubeGetInfoURI(base + QStringLiteral("/get_video_info?&video_id="));
        g->SetYoutubeGetVideoURI(base + QStringLiteral("/get_video?asv=3&video_id="));
    };
    int settled = 0;
    bool failed = false;
    md.OnStateChanged = [&](QObject*, int, EDownloadState state) {
        if (state == KFinished || state == KFailed)
            ++settled;
        failed |= state == KFailed;
        if (settled == count)
            app.quit();
    };
    // A progress handler, as the program always has one.
    md.OnProgress = [](QObject*, int, qint64, qint64) {};
    for (int i = 0; i < count; ++i) {
        const QString first = SchemeVariant(base, i) + QStringLiteral("/download_task?v=") + id;
        if (!md.Append(first, folder + QStringLiteral("/task%1.mtd").arg(i), true, KYouTube, QString())) {
            std::fprintf(stderr, "bench_tasks: task %d refused\n", i);
            return 1;
        }
    }
    QElapsedTimer clock;
    clock.start();
    md.Resume();
    app.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (failed) {
        std::fprintf(stderr, "bench_tasks: a task failed\n");
        return 1;
    }
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += QFileInfo(folder + QStringLiteral("/task%1.mtd").arg(i)).size();
    std::printf("%lld %.6f\n", static_cast<long long>(bytes), seconds);
    return 0;
}

// Times one TSingleDownloader request in process, from the call to its
// completion event, so that process start-up is not part of the figure.
//
//   bench_fetch file URL TARGET   -> "bytes seconds"
//   bench_fetch string URL        -> "bytes seconds peak_rss_growth_bytes"
#include "SingleDownloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

long MaxRssBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool toFile = args.value(1) == QLatin1String("file");
    if (args.size() < (toFile ? 4 : 3)) {
        std::fprintf(stderr, "usage: bench_fetch file URL TARGET | bench_fetch string URL\n");
        return 2;
    }
    TSingleDownloader sd;
    sd.SetURL(args.value(2));
    sd.SetFileName(args.value(3));
    sd.SetHttpCharset(KUTF8);
    sd.SetBinaryData(toFile);
    qint64 bytes = -1;
    sd.OnDoneFile = [&](QObject*, const QString&, qint64 size) { bytes = size; };
    sd.OnDoneString = [&](QObject*, const QString& text) { bytes = text.size(); };
    sd.OnError = [&](QObject*) { bytes = -1; };
    // A progress handler, as the program always has one.
    sd.OnProgress = [](QObject*, qint64, qint64) {};
    const long rssBefore = MaxRssBytes();
    QElapsedTimer clock;
    clock.start();
    sd.SetWaitThread(true);
    toFile ? sd.GetFile() : sd.GetString();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (bytes < 0) {
        std::fprintf(stderr, "bench_fetch: the request failed\n");
        return 1;
    }
    if (toFile)
        std::printf("%lld %.6f\n", static_cast<long long>(bytes), seconds);
    else
        std::printf("%lld %.6f %ld\n", static_cast<long long>(bytes), seconds, MaxRssBytes() - rssBefore);
    return 0;
}

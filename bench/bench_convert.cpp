// Converts one file the way the program does (StartConversion, a worker
// thread, the report on the main thread) and exits: the command the
// conversion benchmark times beside the ffmpeg tool. SEGMENTS is how many
// cores may encode a long song at once: by default all, as for a conversion
// that runs alone in the program. LOUDNESS is off (default), tag or level.
//   bench_convert INPUT OUTPUT.mp3 [KBIT/S] [SECONDS] [SEGMENTS] [LOUDNESS]
#include "StartConversion.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: bench_convert INPUT OUTPUT.mp3 [KBIT/S] [SECONDS] [SEGMENTS] [LOUDNESS]\n");
        return 2;
    }
    TLoudnessMode loudness = TLoudnessMode::Off;
    if (args.size() > 6 && !ParseLoudnessMode(args[6], loudness)) {
        std::fprintf(stderr, "bench_convert: LOUDNESS is off, tag or level\n");
        return 2;
    }
    const int kbps = args.size() > 3 ? args[3].toInt() : 192;
    const int seconds = args.size() > 4 ? args[4].toInt() : 0;
    const int segments = args.size() > 5 ? args[5].toInt() : QThread::idealThreadCount();
    int result = 1;
    TFFEncoder* encoder = StartConversion(
        args[1], args[2], QStringLiteral(".mp3"),
        [&result](TFFEncoder*, const TTerminateInfo& info) {
            if (!info.Finished)
                std::fprintf(stderr, "bench_convert: %s\n", qPrintable(info.ExceptionMsg));
            else if (info.Loudness.Measured)
                std::fprintf(stderr, "bench_convert: %.2f LUFS, gain %s, peak %s\n", info.Loudness.Integrated,
                             qPrintable(Loudness::TrackGainText(info.Loudness)),
                             qPrintable(Loudness::TrackPeakText(info.Loudness)));
            result = info.Finished ? 0 : 1;
            QCoreApplication::exit(result);
        },
        seconds, kbps, &app,
        [](const QString& key) { std::fprintf(stderr, "bench_convert: message %s\n", qPrintable(key)); },
        segments, loudness);
    if (!encoder)
        return 1;
    app.exec();
    return result;
}

// Costs of the framework's hot helpers: setting lookups through the layers,
// and percent coding of search texts.
#include "KTSettings.h"
#include "KTUtils.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The argument is the number of keys in the file, and only the look-up is timed; building the
// folder, the file and the settings object happens before the loop.
static void BM_SettingLookupThroughLayers(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QLatin1String("/data")));
    qputenv("TUNEWELL_COMMON_DATA", QFile::encodeName(dir.path() + QLatin1String("/common")));
    QFile constFile(dir.path() + QLatin1String("/const.dat"));
    constFile.open(QIODevice::WriteOnly);
    QByteArray text = "[setting]\nApp.ConfigPath=bench\n";
    for (int i = 0; i < state.range(0); ++i)
        text += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    constFile.write(text);
    // Closing writes out what QFile still buffers, so the whole text is on disk before the
    // settings object is constructed.
    constFile.close();
    TKTSettings settings(QString(), dir.path());
    // With an argument of 16 the file holds Key0 to Key15, and this is Key15, the last line
    // written.
    const QString last = QStringLiteral("Key%1").arg(state.range(0) - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.GetSettingInteger(last));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingLookupThroughLayers)->Range(16, 1024)->Complexity();

static void BM_PercentRoundTrip(benchmark::State& state)
{
    const QString text =
        QStringLiteral("Ein Lied über Sommer & Regen — 夏の歌 (live) ").repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PercentDecode(PercentEncode(text)));
    // size() counts UTF-16 units of two bytes, so this is the input's size in memory, counted once
    // per round trip.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_PercentRoundTrip)->Range(1, 256);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

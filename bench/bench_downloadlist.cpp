// Saving and loading the task list file as the list grows: the cost per task
// should stay flat from a thousand to ten thousand tasks.
#include "DownloadItem.h"
#include "DownloadList.h"
#include "MultiDownloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <benchmark/benchmark.h>

namespace {

// A list file of count song tasks as the program writes them.
void WriteListFile(const QString& file, int count, const QString& folder)
{
    TMultiDownloader md;
    for (int i = 0; i < count; i += 1000) {
        // Saved in slices and loaded back, so that building the fixture stays linear too.
        TMultiDownloader slice;
        for (int j = i; j < std::min(count, i + 1000); ++j) {
            slice.Append(QStringLiteral("http://127.0.0.1:47800/download_task?v=id%1").arg(j),
                         folder + QStringLiteral("/Song %1.mp3.mtd").arg(j), true, KYouTube, QString());
            TNameValueList& c = slice.DownloadList()->GetItem(j - i)->Comment();
            c.SetValue(QStringLiteral("Action"), QStringLiteral("2"));
            c.SetValue(QStringLiteral("Id"), QStringLiteral("id%1").arg(j));
            c.SetValue(QStringLiteral("Title"), QStringLiteral("A \"quoted\" title, number %1").arg(j));
            c.SetValue(QStringLiteral("SavePath"), folder + QStringLiteral("/Song %1.mp3").arg(j));
            c.SetValue(QStringLiteral("Artist"), QString::fromUtf8("Zoë Almeida"));
            c.SetValue(QStringLiteral("Bitrate"), QStringLiteral("128"));
        }
        const QString part = file + QStringLiteral(".part");
        QFile::remove(part);
        slice.DownloadList()->SaveToFile(part);
        md.DownloadList()->LoadFromFile(part);
        QFile::remove(part);
    }
    QFile::remove(file);
    md.DownloadList()->SaveToFile(file);
}

void BM_SaveList(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/downloadlist.sav");
    WriteListFile(file, int(state.range(0)), dir.path());
    TMultiDownloader md;
    md.DownloadList()->LoadFromFile(file);
    for (auto _ : state) {
        QFile::remove(file);
        benchmark::DoNotOptimize(md.DownloadList()->SaveToFile(file));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What the window's write on every change costs: the list written over the
// file it wrote before (read, updated, synced and renamed), on the window's thread.
void BM_SaveListOverItself(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/downloadlist.sav");
    WriteListFile(file, int(state.range(0)), dir.path());
    TMultiDownloader md;
    md.DownloadList()->LoadFromFile(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(md.DownloadList()->SaveToFile(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The file read into an empty list; taking the list down again is timed on
// its own below.
void BM_LoadList(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/downloadlist.sav");
    WriteListFile(file, int(state.range(0)), dir.path());
    for (auto _ : state) {
        auto md = std::make_unique<TMultiDownloader>();
        md->DownloadList()->LoadFromFile(file);
        if (md->DownloadList()->ItemCount() != state.range(0))
            state.SkipWithError("tasks lost");
        state.PauseTiming();
        md.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A loaded list freed, as at exit: every task's strings given back.
void BM_FreeList(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/downloadlist.sav");
    WriteListFile(file, int(state.range(0)), dir.path());
    for (auto _ : state) {
        state.PauseTiming();
        auto md = std::make_unique<TMultiDownloader>();
        md->DownloadList()->LoadFromFile(file);
        state.ResumeTiming();
        md.reset();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SaveList)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveListOverItself)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadList)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

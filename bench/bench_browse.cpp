// Rendering the search result page with the shipped template: expansion must
// grow linearly with the number of entries (10,000 no dearer than 12 x 1,000).
#include "AppStrings.h"
#include "AshTpl.h"
#include "KTStrings.h"
#include "PageWords.h"
#include "ResultPage.h"

#include <benchmark/benchmark.h>

namespace {

// The path is joined at compile time from the source folder, so the benchmark runs from any
// working directory but needs the source tree.
const QString kTemplate = QStringLiteral(TW_SOURCE_DIR "/data/res/result_en.html");

TNameValueList ResultList(int entries)
{
    TNameValueList list;
    list.Add(QStringLiteral("SearchKey=love songs"));
    for (int i = 0; i < entries; ++i) {
        const QString n = QString::number(i);
        // Entry 7 becomes "ID7=vid00000007": the number is padded to eight digits, so ids keep one
        // length at both sizes.
        list.Add(QLatin1String("ID") + n + QLatin1String("=vid") + n.rightJustified(8, QLatin1Char('0')));
        list.Add(QLatin1String("TITLE") + n + QLatin1String("=Song number ") + n +
                 QLatin1String(" & friends"));
        list.Add(QLatin1String("DURATION") + n + QLatin1String("=<span class=\"video-time\">4:05</span>"));
        list.Add(QLatin1String("POPULARITY") + n + QLatin1String("=57"));
    }
    // Gives PAGE0=1 up to PAGE19=20. The count is fixed, so it adds a constant and not a growing
    // cost.
    for (int k = 1; k <= 20; ++k)
        list.Add(QStringLiteral("PAGE%1=%2").arg(k - 1).arg(k));
    return list;
}

// Declaring the values and expanding the page, as a search answer does.
void BM_BuildResultPage(benchmark::State& state)
{
    const TNameValueList source = ResultList(int(state.range(0)));
    for (auto _ : state) {
        TNameValueList list = source;
        std::optional<QString> html =
            BuildResultPage(list, 1, kTemplate, QStringLiteral("/opt/tunewell/"), TBuiltInAppStrings());
        if (!html)
            state.SkipWithError("template missing");
        benchmark::DoNotOptimize(html);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildResultPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The expansion alone, over values declared once.
void BM_MakeHtml(benchmark::State& state)
{
    TAshTpl tpl;
    if (!LoadPageTemplate(tpl, kTemplate, TBuiltInAppStrings()))
        state.SkipWithError("template missing");
    for (int i = 0; i < state.range(0); ++i) {
        tpl.BeginBlock(QStringLiteral("youtube"));
        tpl.SetVar(QStringLiteral("YT_TITLE"), QStringLiteral("Song number %1 &amp; friends").arg(i));
        tpl.SetVar(QStringLiteral("YT_ID"), QStringLiteral("vid%1").arg(i));
        tpl.SetVar(QStringLiteral("ID"), QString::number(i));
        tpl.EndBlock(QStringLiteral("youtube"));
    }
    for (auto _ : state) {
        tpl.MakeHtml();
        benchmark::DoNotOptimize(tpl.m_sHTML);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MakeHtml)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();

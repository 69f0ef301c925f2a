#include "Chapters.h"

#include "KTPlainText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// A chapter's title becomes a tag and a file name: a line, of a tag's size.
constexpr int kMaxTitleChars = 250;
constexpr double kLeastLength = 0.001; // seconds

} // namespace

namespace Chapters {

TChapterList Normalized(const TChapterList& chapters, double duration)
{
    const bool knownEnd = std::isfinite(duration) && duration > 0;
    TChapterList kept;
    for (const TChapter& chapter : chapters) {
        if (!std::isfinite(chapter.Start) || chapter.Start < 0 || (knownEnd && chapter.Start >= duration))
            continue;
        kept.append(chapter);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TChapter& a, const TChapter& b) { return a.Start < b.Start; });
    TChapterList result;
    for (const TChapter& chapter : std::as_const(kept)) {
        // Starts closer than this would cut a track of nothing at a low rate.
        if (!result.isEmpty() && chapter.Start < result.last().Start + kLeastLength)
            continue;
        result.append(chapter);
    }
    if (result.size() < 2 || result.size() > KMaxChapters)
        return {};
    result.first().Start = 0;
    for (qsizetype i = 0; i < result.size(); ++i) {
        TChapter& chapter = result[i];
        if (i + 1 < result.size())
            chapter.End = result[i + 1].Start;
        else if (knownEnd)
            chapter.End = duration;
        else if (!std::isfinite(chapter.End) || chapter.End <= chapter.Start)
            chapter.End = 0;
        chapter.Title = OneLineText(chapter.Title, kMaxTitleChars).trimmed();
        if (chapter.Title.isEmpty())
            chapter.Title = QStringLiteral("Track %1").arg(i + 1);
    }
    return result;
}

QString ToText(const TChapterList& chapters)
{
    QJsonArray array;
    for (const TChapter& chapter : chapters)
        array.append(QJsonObject{{QStringLiteral("start"), chapter.Start},
                                 {QStringLiteral("end"), chapter.End},
                                 {QStringLiteral("title"), chapter.Title}});
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

TChapterList FromText(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    TChapterList chapters;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject o = value.toObject();
        if (!o.value(QLatin1String("start")).isDouble())
            continue;
        chapters.append({o.value(QLatin1String("start")).toDouble(), o.value(QLatin1String("end")).toDouble(),
                         o.value(QLatin1String("title")).toString()});
    }
    double end = 0;
    for (const TChapter& chapter : std::as_const(chapters))
        end = std::max(end, std::isfinite(chapter.End) ? chapter.End : 0.0);
    // The last chapter's end is the only duration the line holds.
    return Normalized(chapters, end > 0 && !chapters.isEmpty() && end > chapters.last().Start ? end : 0);
}

QString TimeText(double seconds)
{
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
    const qint64 h = whole / 3600;
    const qint64 m = whole / 60 % 60;
    const qint64 s = whole % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace Chapters

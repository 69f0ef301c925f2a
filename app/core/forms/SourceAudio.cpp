/*
 * Turns a form-encoded video answer into a codec and a bit rate, and words the notice that sets
 * them against the chosen MP3 rate. The fetch object checks the id, downloads the answer as text
 * and hands it to the parser. A refused id, a download error and an unusable answer all end as an
 * unknown source, for which the notice is empty. FBusy ties Start to Finish: it is set before the
 * work begins and cleared before the signal goes out.
 */
#include "SourceAudio.h"

#include "AppText.h"
#include "DownloadSettingKeys.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "SingleDownloader.h"
#include "SongRequest.h"
#include "StartConversion.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// LAME's V0 averages about this much on music.
constexpr int kBestVbrKbps = 245;

QString FieldValue(const QString& answer, const QString& name)
{
    // The "=" belongs to the prefix, so a longer name that merely begins with the wanted one does
    // not match.
    const QString prefix = name + QLatin1Char('=');
    for (const QString& field : answer.trimmed().split(QLatin1Char('&'))) {
        if (!field.startsWith(prefix))
            continue;
        QString value = field.mid(prefix.size());
        // Before the percent-decoding, so that an encoded "%2B" still comes out as a plus sign.
        value.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(value.toUtf8()).trimmed();
    }
    return QString();
}

QString CodecName(const QString& codec)
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("aac"), QStringLiteral("AAC")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
        {QStringLiteral("mp3"), QStringLiteral("MP3")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
    };
    for (const auto& [key, name] : names) {
        if (codec.compare(key, Qt::CaseInsensitive) == 0)
            return name;
    }
    // Shown in a label and a terminal line: letters, digits and a few marks only.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9 ._-]{1,24}$"));
    // An empty name makes ParseSourceAudio report the source as unknown.
    return plain.match(codec).hasMatch() ? codec : QString();
}

// How the notice names the chosen rate.
QString BitrateChoiceText(int bitrateIndex)
{
    if (bitrateIndex == IndexFromBitrate(KBitrateBestVbr))
        return AppText(QStringLiteral("Text.BestVbr"), QStringLiteral("best (VBR)"));
    return QStringLiteral("%1 kbit/s").arg(BitrateFromIndex(bitrateIndex));
}

} // namespace

TSourceAudio ParseSourceAudio(const QString& answer)
{
    TSourceAudio audio;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString rate = FieldValue(answer, QStringLiteral("audio_bitrate"));
    const QString codec = CodecName(FieldValue(answer, QStringLiteral("audio_codec")));
    if (codec.isEmpty() || !digits.match(rate).hasMatch())
        return audio;
    // Rounded to the nearest thousand: 127500 gives 128, while 499 gives 0 and is refused below.
    const int kbps = int((rate.toLongLong() + 500) / 1000);
    if (kbps <= 0)
        return audio;
    audio.Codec = codec;
    audio.Kbps = kbps;
    return audio;
}

int ComparableKbps(int bitrateIndex)
{
    const int rate = BitrateFromIndex(bitrateIndex);
    if (bitrateIndex == IndexFromBitrate(KBitrateBestVbr))
        return kBestVbrKbps;
    // No choice counts as 0, which is never above a known source, so it brings no warning.
    return bitrateIndex >= 0 ? rate : 0;
}

QString SourceRateNotice(const TSourceAudio& source, int bitrateIndex)
{
    if (!source.Known())
        return QString();
    const QStringList args{source.Codec, QString::number(source.Kbps), BitrateChoiceText(bitrateIndex)};
    // Strictly above: 128 against a 128 source gets the plain notice. Best VBR counts as 245, so
    // it is above a 192 source but not above a 256 one.
    if (ComparableKbps(bitrateIndex) > source.Kbps)
        return FormatPlaceholders(
            AppText(QStringLiteral("Text.SourceRateAbove"),
                    QStringLiteral("source: {1} {2} kbit/s \u2014 {3} will not sound better")),
            args);
    return FormatPlaceholders(
        AppText(QStringLiteral("Text.SourceRate"), QStringLiteral("source: {1} {2} kbit/s")), args);
}

TSourceAudioFetch::TSourceAudioFetch(QObject* parent) : QObject(parent) {}

// Defined here because the header only declares TSingleDownloader, and unique_ptr needs the whole
// type to delete it.
TSourceAudioFetch::~TSourceAudioFetch() = default;

void TSourceAudioFetch::Start(const QString& videoId)
{
    if (FBusy)
        return;
    FBusy = true;
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString address = GetSettings()->GetSettingString(DownloadKey::GetInfoURL);
    if (address.isEmpty() || !id.match(videoId).hasMatch()) {
        // Queued, so Finished comes after Start has returned even when nothing is fetched.
        QMetaObject::invokeMethod(
            this, [this] { Finish({}); }, Qt::QueuedConnection);
        return;
    }
    FFetcher = std::make_unique<TSingleDownloader>();
    FFetcher->SetURL(address + videoId);
    FFetcher->SetReadTimeout(20);
    FFetcher->SetMaxTextBytes(KMaxVideoInfoBytes);
    FFetcher->OnDoneString = [this](QObject*, const QString& text) { Finish(ParseSourceAudio(text)); };
    FFetcher->OnError = [this](QObject*) { Finish({}); };
    FFetcher->GetString();
}

void TSourceAudioFetch::Finish(const TSourceAudio& audio)
{
    // Drops a second report for the same start, such as an error after the text arrived.
    if (!FBusy)
        return;
    // Both fields change before the signal, so a slot that reads Busy() or Audio() sees the new
    // state.
    FBusy = false;
    FAudio = audio;
    emit Finished(audio);
}

// What the site says about a video's sound (codec and bit rate), and the
// notice that tells the user when the chosen MP3 rate is above it: an MP3
// made from a 128 kbit/s stream does not sound better at 320 kbit/s.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class TSingleDownloader;

struct TSourceAudio
{
    QString Codec; // as shown: "AAC", "Opus", ...
    int Kbps = 0;  // 0: not known
    bool Known() const { return Kbps > 0 && !Codec.isEmpty(); }
};

// The "audio_codec" and "audio_bitrate" (bits per second) fields of a
// video-information answer (form-encoded name=value pairs joined by "&");
// unknown when either is missing or not a plain positive number.
TSourceAudio ParseSourceAudio(const QString& answer);

// The rate an MP3 bit-rate choice stands for when compared with the source:
// 64 to 320 for the indexes 0 to 3, and 245 for "best (VBR)", LAME V0's
// usual average; 0 for no choice.
int ComparableKbps(int bitrateIndex);

// "source: AAC 128 kbit/s", followed by " — 320 kbit/s will not sound better"
// when the choice is above the source ("Text.SourceRate",
// "Text.SourceRateAbove"); empty when the source is not known.
QString SourceRateNotice(const TSourceAudio& source, int bitrateIndex);

// Asks the site's video-information address ("GetInfoURL" + id) for the
// sound of one video, in the background. Finished follows exactly once.
class TSourceAudioFetch : public QObject
{
    Q_OBJECT
public:
    explicit TSourceAudioFetch(QObject* parent = nullptr);
    ~TSourceAudioFetch() override;

    void Start(const QString& videoId);
    bool Busy() const { return FBusy; }
    TSourceAudio Audio() const { return FAudio; }

signals:
    void Finished(const TSourceAudio& audio);

private:
    void Finish(const TSourceAudio& audio);

    std::unique_ptr<TSingleDownloader> FFetcher;
    bool FBusy = false;
    TSourceAudio FAudio;
};

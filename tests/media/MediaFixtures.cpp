#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace MediaFixtures {

bool Run(const QString& program, const QStringList& args, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    return ok;
}

bool Make(const QString& path, const QStringList& args, QString* error)
{
    return Run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                           QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                   args + QStringList{path},
               error);
}

bool MakeChaptered(const QString& path, double seconds, const QList<QPair<double, QString>>& chapters,
                   bool indexFirst, QString* error)
{
    QString metadata = QStringLiteral(";FFMETADATA1\n");
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const double end = i + 1 < chapters.size() ? chapters[i + 1].first : seconds;
        metadata += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                        .arg(qint64(chapters[i].first * 1000))
                        .arg(qint64(end * 1000))
                        .arg(chapters[i].second);
    }
    const QString metadataFile = path + QStringLiteral(".ffmeta");
    QFile file(metadataFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(metadata.toUtf8()) < 0)
        return false;
    file.close();
    const bool webm = path.endsWith(QLatin1String(".webm"));
    // Noise keeps the encoder from squeezing the file below the look's size.
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("anoisesrc=color=white:amplitude=0.3:sample_rate=48000:duration=%1")
                           .arg(seconds),
                       QStringLiteral("-i"), metadataFile, QStringLiteral("-map"), QStringLiteral("0:a"),
                       QStringLiteral("-map_chapters"), QStringLiteral("1"), QStringLiteral("-ac"),
                       QStringLiteral("2")};
    if (webm)
        args += {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("160k")};
    else
        args += {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("256k")};
    if (indexFirst)
        args += {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    return Make(path, args, error);
}

QStringList Tone(double seconds, int rate, int channels)
{
    const QString source =
        QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    if (channels != 1)
        args << QStringLiteral("-ac") << QString::number(channels);
    return args;
}

QStringList Picture(double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds)};
}

bool MakeUntaggedMp3(const QString& path, double seconds, QString* error)
{
    return Make(path,
                Tone(seconds, 44100) + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                   QStringLiteral("-id3v2_version"), QStringLiteral("0")},
                error);
}

TProbe Probe(const QString& path)
{
    TProbe result;
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                   QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    result.FormatName = format.value(QLatin1String("format_name")).toString();
    result.Duration = format.value(QLatin1String("duration")).toString().toDouble();
    for (const QJsonValue& value : root.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        // A cover picture in the tag is shown as a video stream of one frame.
        const bool cover = stream.value(QLatin1String("disposition"))
                               .toObject()
                               .value(QLatin1String("attached_pic"))
                               .toInt() == 1;
        if (type == QLatin1String("video") && cover) {
            ++result.CoverPictures;
        } else if (type == QLatin1String("video")) {
            ++result.VideoStreams;
        } else if (type == QLatin1String("audio")) {
            if (result.AudioStreams++ == 0) {
                result.Codec = stream.value(QLatin1String("codec_name")).toString();
                result.Channels = stream.value(QLatin1String("channels")).toInt();
                result.SampleRate = stream.value(QLatin1String("sample_rate")).toString().toInt();
                result.BitRate = stream.value(QLatin1String("bit_rate")).toString().toLongLong();
            }
        }
    }
    result.Ok = true;
    return result;
}

QStringList OtherFiles(const QString& folder, const QStringList& expected)
{
    QStringList others;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : entries)
        if (!expected.contains(name))
            others << name;
    return others;
}

} // namespace MediaFixtures

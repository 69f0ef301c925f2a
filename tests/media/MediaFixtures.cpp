/*
 * Makes small media files by running the ffmpeg tool and reads files back through ffprobe's JSON
 * report. Tone and Picture only build input arguments; callers append codec options and pass the
 * list to Make, which adds its fixed options in front and the output path at the end before
 * handing it to Run. Probe starts its own process and fills a TProbe. Nothing is kept between
 * calls, but both tools must be startable by their bare names.
 */
#include "MediaFixtures.h"

#include <QDir>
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
    // waitForFinished is also false when the program could not start or is still busy after 120
    // seconds. The exit status is checked as well because the exit code means nothing after a
    // crash.
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    // A tool that never started has written nothing, so errorString supplies the reason in that
    // case.
    if (!ok && error)
        *error = QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    return ok;
}

bool Make(const QString& path, const QStringList& args, QString* error)
{
    // The path goes last because ffmpeg applies output options to the next output it meets.
    // Without -y an existing file would make the run fail, as -nostdin leaves nobody to answer the
    // question.
    return Run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                           QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                   args + QStringList{path},
               error);
}

QStringList Tone(double seconds, int rate, int channels)
{
    // The sine source is mono, so one channel needs no -ac. As -ac follows -i it acts on the
    // output, which holds only while no further input comes after it: put Picture before Tone, not
    // behind it.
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
    // Version 0 turns off the ID3v2 tag that ffmpeg's MP3 muxer writes by default.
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
    // On failure the caller gets the defaults: Ok false, empty names and zero counts.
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
            // The post-increment lets only the first audio stream fill the codec fields, while
            // later ones are just counted. Channels is a JSON number, but the two rates are
            // strings.
            if (result.AudioStreams++ == 0) {
                result.Codec = stream.value(QLatin1String("codec_name")).toString();
                result.Channels = stream.value(QLatin1String("channels")).toInt();
                result.SampleRate = stream.value(QLatin1String("sample_rate")).toString().toInt();
                result.BitRate = stream.value(QLatin1String("bit_rate")).toString().toLongLong();
            }
        }
    }
    // Ok means that ffprobe accepted the file, not that it holds audio; check AudioStreams for
    // that.
    result.Ok = true;
    return result;
}

QStringList OtherFiles(const QString& folder, const QStringList& expected)
{
    QStringList others;
    // Hidden files are listed so that a leftover with a leading dot is noticed. Subfolders are not
    // looked at, and an expected name that is absent is not reported.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : entries)
        if (!expected.contains(name))
            others << name;
    return others;
}

} // namespace MediaFixtures

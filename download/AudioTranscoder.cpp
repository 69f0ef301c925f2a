#include "AudioTranscoder.h"

#include "FFPipeline.h"
#include "KTDebugLog.h"
#include "KTTempNames.h"
#include "SongTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>

using AVSupport::Fail;

namespace {

// Runs a conversion; what it throws becomes the answer's failure, and a body
// that returns leaves the answer finished.
template <typename Body> void RunConversion(TTerminateInfo& info, Body&& body)
{
    try {
        body();
        info.Finished = true;
    } catch (const AVSupport::TConvertError& error) {
        info.Exception = true;
        info.ExceptionMsg = QString::fromStdString(error.what());
    } catch (const TConversionCancelled&) {
        info.ExceptionMsg = QStringLiteral("The conversion was cancelled.");
    } catch (const std::exception& error) {
        info.Exception = true;
        info.ExceptionMsg =
            QStringLiteral("The conversion failed: %1").arg(QString::fromLocal8Bit(error.what()));
    }
}

// Where the segments wait: beside the input (the temporary folder of
// downloads), or else beside the output, which is being written anyway.
QStringList SpoolFolders(const TInputOptions& input, const QString& tempName)
{
    return {QFileInfo(input.FileName).absolutePath(), QFileInfo(tempName).absolutePath()};
}

// Created with the usual permissions (not a private temporary file's), as
// the file keeps them when it takes the final name; named as every temporary
// of the program, so that one left by a killed run can be recognised.
bool CreateTempFile(const QString& finalName, QString& tempName, QString& error)
{
    const QFileInfo info(finalName);
    tempName = TempNames::CreateExclusive(info.absolutePath(), info.fileName(), TempNames::KPart, &error);
    return !tempName.isEmpty();
}

// ConvertAudio for a song cut into tracks (output.Tracks).
TTerminateInfo ConvertTracks(const TInputOptions& input, const TOutputOptions& output,
                             const std::atomic<bool>& cancel)
{
    TTerminateInfo info;
    const std::vector<TTrackOutput>& tracks = output.Tracks;
    std::vector<int64_t> cuts;
    for (const TTrackOutput& track : tracks) {
        if (track.FileName.isEmpty() || track.StartSample < 0 ||
            (cuts.empty() ? track.StartSample != 0 : track.StartSample <= cuts.back())) {
            info.Exception = true;
            info.ExceptionMsg = QStringLiteral("The tracks are not in order or lack a file name.");
            return info;
        }
        cuts.push_back(track.StartSample);
    }
    std::vector<QString> temps;
    const auto removeTemps = [&temps] {
        for (const QString& temp : temps)
            QFile::remove(temp);
    };
    for (const TTrackOutput& track : tracks) {
        QDir().mkpath(QFileInfo(track.FileName).absolutePath());
        QString temp;
        QString createError;
        if (!CreateTempFile(track.FileName, temp, createError)) {
            removeTemps();
            info.Exception = true;
            info.ExceptionMsg = QStringLiteral("Cannot create a file in the folder of \"%1\": %2")
                                    .arg(track.FileName, createError);
            return info;
        }
        temps.push_back(temp);
    }
    // The whole song, once: no time limit, no segments.
    TOutputOptions whole = output;
    whole.FileName = tracks.front().FileName;
    whole.TimeStart = 0;
    whole.TimeLength = 0;
    whole.Segments = 1;
    std::vector<QString> renamed;
    RunConversion(info, [&] {
        // Levelled as an album: one gain for every track, so that a quiet
        // interlude stays quieter than the song after it.
        double gainDb = 0;
        if (whole.Loudness == TLoudnessMode::Level) {
            TFFPipeline pass(input, whole, cancel);
            pass.Prepare(temps.front());
            gainDb = Loudness::LevelGain(pass.MeasureOnly());
        }
        const bool measure = whole.Loudness != TLoudnessMode::Off;
        TFFPipeline pipeline(input, whole, cancel);
        pipeline.Prepare(temps.front());
        pipeline.SetGain(gainDb);
        pipeline.RunTracks(temps, cuts, measure);
        if (measure) {
            const std::vector<std::unique_ptr<TLoudnessMeter>> meters = pipeline.TakeTrackMeters();
            std::vector<const TLoudnessMeter*> parts;
            for (const std::unique_ptr<TLoudnessMeter>& meter : meters) {
                info.TrackLoudness.push_back(meter ? meter->Result() : TLoudness());
                parts.push_back(meter.get());
            }
            info.AlbumLoudness = TLoudnessMeter::Combine(parts);
            info.Loudness = info.AlbumLoudness;
        }
        for (size_t i = 0; i < tracks.size(); ++i) {
            QString why;
            const TLoudness track = i < info.TrackLoudness.size() ? info.TrackLoudness[i] : TLoudness();
            if ((track.Measured && !WriteLoudnessTags(temps[i], track, &why)) ||
                (info.AlbumLoudness.Measured && !WriteAlbumLoudnessTags(temps[i], info.AlbumLoudness, &why)))
                Fail(QStringLiteral("Cannot write the loudness into \"%1\": %2.")
                         .arg(TempNames::OwnBaseName(tracks[i].FileName), why));
        }
        for (size_t i = 0; i < tracks.size(); ++i) {
            QString why;
            if (!TempNames::Publish(temps[i], tracks[i].FileName, &why))
                Fail(QStringLiteral("Cannot give the converted file its name \"%1\": %2.")
                         .arg(tracks[i].FileName, why));
            renamed.push_back(tracks[i].FileName);
        }
    });
    if (!info.Finished) {
        // Some tracks of an album are no album: none is left.
        removeTemps();
        for (const QString& file : renamed)
            QFile::remove(file);
        info.Loudness = TLoudness();
        info.TrackLoudness.clear();
        info.AlbumLoudness = TLoudness();
    }
    KTDebugLog::Log(info.Finished
                        ? QStringLiteral("converted %1 into %2 tracks").arg(input.FileName).arg(tracks.size())
                        : QStringLiteral("conversion of %1 into tracks failed: %2")
                              .arg(input.FileName, info.ExceptionMsg),
                    QStringLiteral("Converter"));
    return info;
}

} // namespace

TTerminateInfo ConvertAudio(const TInputOptions& input, const TOutputOptions& output,
                            const std::atomic<bool>& cancel)
{
    if (output.Tracks.size() >= 2)
        return ConvertTracks(input, output, cancel);
    TTerminateInfo info;
    if (output.FileName.isEmpty()) {
        info.Exception = true;
        info.ExceptionMsg = QStringLiteral("No output file name was given.");
        return info;
    }

    // A unique name in the target's folder, so the final rename cannot cross
    // file systems and two conversions never share a temporary file. The
    // folder is made when missing: a file-name pattern may name folders.
    QDir().mkpath(QFileInfo(output.FileName).absolutePath());
    QString tempName;
    QString createError;
    if (!CreateTempFile(output.FileName, tempName, createError)) {
        info.Exception = true;
        info.ExceptionMsg = QStringLiteral("Cannot create a file in the folder of \"%1\": %2")
                                .arg(output.FileName, createError);
        return info;
    }

    RunConversion(info, [&] {
        // Levelling needs the song's loudness before the first sample is
        // encoded: a pass that only decodes. The levelled song's loudness
        // then follows from the gain, without measuring it again.
        double gainDb = 0;
        if (output.Loudness == TLoudnessMode::Level) {
            TFFPipeline pass(input, output, cancel);
            pass.Prepare(tempName);
            const TLoudness measured = pass.MeasureOnly();
            gainDb = Loudness::LevelGain(measured);
            info.Loudness = Loudness::Scaled(measured, gainDb);
        }
        const bool measure = output.Loudness == TLoudnessMode::Tag;
        auto runWhole = [&](TFFPipeline& pipeline) {
            pipeline.SetGain(gainDb);
            if (measure)
                pipeline.Measure(0, -1);
            pipeline.Run(tempName);
            if (measure)
                info.Loudness = pipeline.TakeMeter()->Result();
        };
        bool written = false;
        {
            TFFPipeline pipeline(input, output, cancel);
            pipeline.Prepare(tempName);
            const int segments = pipeline.SegmentCount(output.Segments);
            if (segments < 2) {
                runWhole(pipeline);
                written = true;
            } else {
                // Each segment measures the stretch from its cut to the next;
                // their blocks are gated together as one song's.
                std::vector<std::unique_ptr<TLoudnessMeter>> meters(static_cast<size_t>(segments));
                pipeline.SetGain(gainDb);
                pipeline.MeasureSegments(measure);
                written = RunSplit(
                    pipeline, segments,
                    [&] {
                        auto later = std::make_unique<TFFPipeline>(input, output, cancel);
                        later->Prepare(tempName);
                        later->SetGain(gainDb);
                        later->MeasureSegments(measure);
                        return later;
                    },
                    [&](const TJoinedStream& joined) { pipeline.WriteJoined(tempName, joined); },
                    SpoolFolders(input, tempName),
                    [&](size_t index, ISegmentEncoder& encoder) {
                        meters[index] = static_cast<TFFPipeline&>(encoder).TakeMeter();
                    });
                if (written && measure) {
                    std::vector<const TLoudnessMeter*> parts;
                    for (const std::unique_ptr<TLoudnessMeter>& meter : meters)
                        parts.push_back(meter.get());
                    info.Loudness = TLoudnessMeter::Combine(parts);
                }
                if (!written)
                    KTDebugLog::Log(QStringLiteral("no seam to join the segments of %1; encoding it whole")
                                        .arg(input.FileName),
                                    QStringLiteral("Converter"));
            }
        }
        if (!written) {
            TFFPipeline pipeline(input, output, cancel);
            pipeline.Prepare(tempName);
            runWhole(pipeline);
        }
        // The gain goes with the file, so that whoever tags it later keeps it.
        // Named by the song: the temporary name means nothing to its owner.
        QString why;
        if (info.Loudness.Measured && !WriteLoudnessTags(tempName, info.Loudness, &why))
            Fail(QStringLiteral("Cannot write the loudness into \"%1\": %2.")
                     .arg(TempNames::OwnBaseName(output.FileName), why));
        if (!TempNames::Publish(tempName, output.FileName, &why))
            Fail(QStringLiteral("Cannot give the converted file its name \"%1\": %2.")
                     .arg(output.FileName, why));
    });
    if (!info.Finished) {
        QFile::remove(tempName);
        info.Loudness = TLoudness();
    }
    KTDebugLog::Log(
        info.Finished ? QStringLiteral("converted %1 into %2").arg(input.FileName, output.FileName)
                      : QStringLiteral("conversion of %1 failed: %2").arg(input.FileName, info.ExceptionMsg),
        QStringLiteral("Converter"));
    return info;
}

// Small media files made at test time with the ffmpeg tool, and what ffprobe
// says about a file: the converter's output is judged by readers of its own.
#pragma once

#include <QString>
#include <QStringList>

struct TProbe
{
    bool Ok = false;
    QString FormatName;
    QString Codec;
    int Channels = 0;
    int SampleRate = 0;
    qint64 BitRate = 0;
    double Duration = 0;
    int AudioStreams = 0;
    int VideoStreams = 0;  // moving pictures, not counting a cover
    int CoverPictures = 0; // attached pictures (a tag's front cover)
};

namespace MediaFixtures {

// Runs a tool to its end; false (with its error output in error) when it failed.
bool Run(const QString& program, const QStringList& args, QString* error = nullptr);
// ffmpeg -y <args> <path>; sources are lavfi generators, so nothing is read from disk.
bool Make(const QString& path, const QStringList& args, QString* error = nullptr);
// seconds of a 440 Hz tone at rate Hz with channels channels, as ffmpeg input arguments.
QStringList Tone(double seconds, int rate = 48000, int channels = 2);
// A small moving picture of the same length, as a second input.
QStringList Picture(double seconds);
TProbe Probe(const QString& path);
// An MP3 file of seconds of tone without any tag.
bool MakeUntaggedMp3(const QString& path, double seconds = 1, QString* error = nullptr);
// Files of folder other than those named.
QStringList OtherFiles(const QString& folder, const QStringList& expected);

} // namespace MediaFixtures

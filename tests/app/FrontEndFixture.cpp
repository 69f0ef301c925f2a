#include "FrontEndFixture.h"

#include "KTSettings.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <algorithm>

bool TFrontEndFixture::Start(const QStringList& siteArgs)
{
    if (!m_site.Start(siteArgs)) {
        m_error = m_site.ErrorString();
        return false;
    }
    if (!m_site.WriteProgramConstants(m_env.ProgramDir())) {
        m_error = QStringLiteral("no const.dat and oem.const.dat in TW_BIN_DIR");
        return false;
    }
    QDir().mkpath(MusicDir());
    InitSettings(QString(), m_env.ProgramDir());
    m_settings = true;
    return true;
}

void TFrontEndFixture::Stop()
{
    // The flag is set only at the end of Start, so Stop does nothing after a failed Start or a
    // second Stop.
    if (m_settings)
        FreeSettings();
    m_settings = false;
}

QList<TSiteSim::TSong> TFrontEndFixture::ShortSongs() const
{
    QList<TSiteSim::TSong> songs;
    for (const TSiteSim::TSong& song : TSiteSim::Catalogue()) {
        if (!song.Large)
            songs.append(song);
    }
    // Songs of equal length keep their catalogue order, so a test that picks by index gets the
    // same song each run.
    std::stable_sort(songs.begin(), songs.end(), [](const TSiteSim::TSong& a, const TSiteSim::TSong& b) {
        return a.Seconds < b.Seconds;
    });
    return songs;
}

TUrlInfo TFrontEndFixture::Link(const TSiteSim::TSong& song, int pid)
{
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = song.Id;
    // The title travels percent-encoded, "A b" as "A%20b"; the result is pure ASCII, so Latin-1
    // loses nothing.
    info.Title = QString::fromLatin1(QUrl::toPercentEncoding(song.Title));
    info.Long = song.Seconds;
    info.PId = pid;
    info.Page = 1;
    return info;
}

bool TFrontEndFixture::CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // QFile::copy never overwrites, so a file already in the target ends the copy with false.
        if (entry.isDir() ? !CopyTree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

bool TFrontEndFixture::CopyWindowFiles()
{
    const QString bin = qEnvironmentVariable("TW_BIN_DIR");
    for (const char* sub : {"res", "lang", "skins"}) {
        if (!CopyTree(bin + QLatin1Char('/') + QLatin1String(sub),
                      m_env.ProgramDir() + QLatin1Char('/') + QLatin1String(sub)))
            return false;
    }
    return true;
}

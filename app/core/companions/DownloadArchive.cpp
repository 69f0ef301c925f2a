#include "DownloadArchive.h"

#include "AppSettingKeys.h"
#include "DownloadSession.h"
#include "ExtractorAnswer.h"
#include "KTSettings.h"
#include "KTSharedFile.h"
#include "KTTempNames.h"
#include "KTUtils.h"
#include "OptionsModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString TDownloadArchive::DefaultFileName()
{
    TKTSettings* settings = GetSettings();
    return settings ? JoinPath(settings->UserDataPath(), QStringLiteral("archive.txt")) : QString();
}

QString TDownloadArchive::ConfiguredFileName()
{
    TKTSettings* settings = GetSettings();
    const QString name = settings ? settings->GetSettingString(AppKey::ArchiveFile).trimmed() : QString();
    return name.isEmpty() ? DefaultFileName() : name;
}

// An accepted id holds no tab, space, line break or "#", so it can neither split its own line nor
// be taken for a comment.
bool TDownloadArchive::IsValidId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

bool TDownloadArchive::IsValidKey(const QString& key)
{
    // A song taken by its address has no id of the site's; the address is
    // its key. It holds no blank or control character, so it stays one field.
    return IsValidId(key) || (key.size() <= KMaxAddressKey && IsWebAddress(key));
}

bool TDownloadArchive::Load()
{
    FError.clear();
    FEntries.clear();
    FText.clear();
    if (FFileName.isEmpty()) {
        FError = QStringLiteral("no archive file named");
        return false;
    }
    QFile file(FFileName);
    // A file that does not exist yet is an empty archive, not an error; the first Add creates it.
    if (!file.exists())
        return true;
    if (!QFileInfo(FFileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("%1: cannot be read").arg(QDir::toNativeSeparators(FFileName));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        FError = QStringLiteral("%1: cannot be read").arg(QDir::toNativeSeparators(FFileName));
        return false;
    }
    return Parse(bytes);
}

bool TDownloadArchive::Parse(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError() || text.contains(QChar(0))) {
        FError = QStringLiteral("%1: not a text file").arg(QDir::toNativeSeparators(FFileName));
        FEntries.clear();
        return false;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString id = tab < 0 ? line.trimmed() : line.left(tab).trimmed();
        if (!IsValidKey(id)) {
            FError =
                QStringLiteral("%1, line %2: not an id").arg(QDir::toNativeSeparators(FFileName)).arg(i + 1);
            FEntries.clear();
            return false;
        }
        FEntries.insert(id, tab < 0 ? QString() : line.mid(tab + 1));
    }
    FText = bytes;
    return true;
}

bool TDownloadArchive::Add(const QString& id, const QString& savedPath)
{
    if (!IsValidKey(id)) {
        FError = QStringLiteral("not an id: ") + id;
        return false;
    }
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        FError = QStringLiteral("%1: the folder cannot be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    // Other runs add to the same file at the same time: each reads and
    // replaces it in turn, so that no run writes over another's line.
    TKTSharedFile shared(FFileName);
    shared.Lock();
    if (!Load())
        return false;
    // A path with a line break would start a line of its own.
    QString path = savedPath;
    path.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray line = (id + QLatin1Char('\t') + path).toUtf8();
    QByteArray out;
    if (FEntries.contains(id)) {
        // The id's line is replaced in place: the newest path is the one asked about.
        const QList<QByteArray> lines = FText.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray& old = lines[i];
            const qsizetype tab = old.indexOf('\t');
            const QByteArray oldId = (tab < 0 ? old : old.left(tab)).trimmed();
            const bool mine = !old.startsWith('#') && QString::fromUtf8(oldId) == id;
            if (i > 0)
                out += '\n';
            out += mine ? line : old;
        }
    } else {
        out = FText;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += line + '\n';
    }
    QString why;
    if (!TempNames::SaveFileAtomically(shared.Target(), out, &why)) {
        FError = QStringLiteral("%1: cannot be written (%2)").arg(QDir::toNativeSeparators(FFileName), why);
        return false;
    }
    FText = out;
    FEntries.insert(id, path);
    return true;
}

TArchiveKeeper::TArchiveKeeper(TDownloadSession& session, QString fileName, QObject* parent)
    : QObject(parent), FSession(session), FFileName(std::move(fileName))
{
    // Connected even while the archive is off: IsEnabled reads the setting for each song, so
    // switching it on takes effect from the next one.
    connect(&session, &TDownloadSession::SongTagged, this, &TArchiveKeeper::SongTagged);
}

bool TArchiveKeeper::IsEnabled() const
{
    // A file name given to the constructor turns the archive on whatever the setting says.
    return !FFileName.isEmpty() || GetSettingFlag(AppKey::ArchiveEnabled, false);
}

QString TArchiveKeeper::FileName() const
{
    return FFileName.isEmpty() ? TDownloadArchive::ConfiguredFileName() : FFileName;
}

TArchiveKeeper::EArchived TArchiveKeeper::Lookup(const QString& id, QString* savedPath, QString* error) const
{
    if (!IsEnabled())
        return KNotArchived;
    TDownloadArchive archive(FileName());
    if (!archive.Load()) {
        if (error)
            *error = archive.Error();
        // Kept apart from KNotArchived, so the caller can tell a file that cannot be read from an
        // id that is not in it.
        return KUnusable;
    }
    if (!archive.Contains(id))
        return KNotArchived;
    if (savedPath)
        *savedPath = archive.SavedPath(id);
    return KArchived;
}

void TArchiveKeeper::SongTagged(const QString& savePath)
{
    if (!IsEnabled())
        return;
    // The signal carries only the path, so the id comes from the session's task; a song without
    // one is not recorded.
    const QString id = FSession.TaskSong(FSession.TaskBySavePath(savePath)).Song.Id;
    if (!id.isEmpty())
        Record(id, savePath);
}

bool TArchiveKeeper::Record(const QString& id, const QString& savePath)
{
    // Being switched off counts as success; false means that Add failed, and Problem then carries
    // the reason.
    if (!IsEnabled())
        return true;
    TDownloadArchive archive(FileName());
    if (!archive.Add(id, savePath)) {
        emit Problem(archive.Error());
        return false;
    }
    emit Recorded(id, savePath);
    return true;
}

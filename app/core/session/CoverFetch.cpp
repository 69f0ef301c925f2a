#include "CoverFetch.h"

#include "AppSettingKeys.h"
#include "CoverImage.h"
#include "KTDebugLog.h"
#include "KTSettings.h"
#include "KTTempNames.h"
#include "SingleDownloader.h"
#include "TempFolder.h"

#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>

#include <utility>

namespace {

// A thumbnail is small; a site that takes longer is not worth the wait.
constexpr int kReadTimeoutSeconds = 20;

} // namespace

TCoverFetch::TCoverFetch(QObject* parent) : QObject(parent) {}

TCoverFetch::~TCoverFetch()
{
    // The download stops writing before its file goes.
    FFetcher.reset();
    RemoveFile();
}

void TCoverFetch::RemoveFile()
{
    // The name is cleared as it is handed over, so the destructor's call after Finish has nothing
    // left to remove.
    if (!FFileName.isEmpty())
        TempNames::RemoveOwnFile(std::exchange(FFileName, QString()), {TempNames::KMedia});
}

QString TCoverFetch::ThumbnailAddress(const QString& videoId)
{
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString prefix = GetSettings()->GetSettingString(AppKey::ThumbnailURL);
    // An identifier with a "/", "?" or "&" gives no address, so it cannot alter the rest of the
    // URL. StartFrom reports the empty address as a failure.
    if (prefix.isEmpty() || !id.match(videoId).hasMatch())
        return QString();
    // The identifier goes where "%s" stands, or at the end as with the other addresses.
    if (prefix.contains(QLatin1String("%s")))
        return QString(prefix).replace(QLatin1String("%s"), videoId);
    return prefix + videoId;
}

bool TCoverFetch::CoverArtEnabled()
{
    return GetSettings()->GetSetting(AppKey::CoverArt);
}

bool TCoverFetch::CoverSquare()
{
    return GetSettings()->GetSetting(AppKey::CoverSquare);
}

void TCoverFetch::Start(const QString& videoId, bool square)
{
    if (FBusy || FDone)
        return;
    // Used for the log line in Finish.
    FVideoId = videoId;
    StartFrom(ThumbnailAddress(videoId), square);
}

void TCoverFetch::StartFrom(const QString& url, bool square)
{
    if (FBusy || FDone)
        return;
    FSquare = square;
    if (url.isEmpty()) {
        // Finished is still asynchronous, as a fetch's would be.
        FBusy = true;
        QMetaObject::invokeMethod(
            this, [this] { Finish({}, QStringLiteral("no thumbnail address for this song")); },
            Qt::QueuedConnection);
        return;
    }
    QString error;
    FFileName =
        TempNames::CreateExclusive(GetTempFolder(), QStringLiteral("cover"), TempNames::KMedia, &error);
    if (FFileName.isEmpty()) {
        // Finish returns at once unless FBusy is set, so it is set although nothing is
        // downloading. It also blocks another start until the queued call runs.
        FBusy = true;
        QMetaObject::invokeMethod(
            this, [this, error] { Finish({}, QStringLiteral("cannot create a temporary file: ") + error); },
            Qt::QueuedConnection);
        return;
    }
    FFetcher = std::make_unique<TSingleDownloader>();
    FFetcher->SetURL(url);
    FFetcher->SetFileName(FFileName);
    FFetcher->SetBinaryData(true);
    FFetcher->SetReadTimeout(kReadTimeoutSeconds);
    // Stopped as soon as it announces or sends more than a cover may have.
    FFetcher->SetMaxFileBytes(KMaxThumbnailBytes);
    FFetcher->OnDoneFile = [this](QObject*, const QString& fileName, qint64 size) {
        if (size > KMaxThumbnailBytes)
            return Finish({}, QStringLiteral("thumbnail of %1 bytes is too large").arg(size));
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return Finish({}, QStringLiteral("cannot read the thumbnail"));
        QString why;
        // The read is bounded on its own, whatever size was reported: at most one byte past the
        // limit is loaded.
        const QByteArray cover = MakeCoverJpeg(file.read(KMaxThumbnailBytes + 1), FSquare, &why);
        Finish(cover, why);
    };
    FFetcher->OnError = [this](QObject*) { Finish({}, FFetcher->FailReason()); };
    // Set before GetFile, so that a callback raised during that call is not ignored by Finish.
    FBusy = true;
    FFetcher->GetFile();
}

void TCoverFetch::Finish(const QByteArray& cover, const QString& why)
{
    // Only the first ending counts; an error reported after it changes nothing.
    if (!FBusy)
        return;
    FBusy = false;
    FDone = true;
    FCover = cover;
    // The reason is empty exactly when there is a cover; a failure without an explanation gets "no
    // picture".
    FFailReason = cover.isEmpty() ? (why.isEmpty() ? QStringLiteral("no picture") : why) : QString();
    if (FCover.isEmpty())
        KTDebugLog::Log(QStringLiteral("no cover for %1: %2").arg(FVideoId, FFailReason),
                        QStringLiteral("Cover"));
    RemoveFile();
    // Comes last, so that listeners find the result stored.
    emit Finished();
}

#include "BatchDownloadModel.h"

#include "AppSettingKeys.h"
#include "BatchPlaylists.h"
#include "ExtractorPages.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "ResultPage.h"
#include "SongNaming.h"

#include <algorithm>

QList<TUrlInfo> SongsOfResultList(const TNameValueList& list, const QString& keyword)
{
    QList<TUrlInfo> songs;
    const int page = std::max(StrToIntDefault(list.Value(QStringLiteral("Page")), 1), 1);
    for (const TShownEntry& entry : ShownEntries(list).Entries) {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = entry.Id;
        // The link carries the title encoded twice and its parsing undoes one.
        try {
            info.Title = PercentDecode(EncodeTitleForLink(entry.Title));
        } catch (const EDecodeError&) {
            info.Title = PercentEncode(entry.Title);
        }
        info.Long = StrToIntDefault(GetRuntimeLong(entry.Duration), 0);
        info.PId = entry.Index;
        info.SC_Key = keyword;
        // Named as the Download link of the row would be.
        const TListedSong listed = SongOfLink(&list, info);
        NameSong(info, listed);
        info.Track = listed.Index > 0 ? listed.Index : (page - 1) * KExtractorPageSize + entry.Index + 1;
        songs.append(info);
    }
    return songs;
}

int ListLengthOf(const TNameValueList& list)
{
    if (const int count = ListCountOf(list); count > 0)
        return count;
    const int page = StrToIntDefault(list.Value(QStringLiteral("Page")), 1);
    const int shown = int(ShownEntries(list).Entries.size());
    return page <= 1 && shown < KExtractorPageSize ? shown : 0;
}

void TBatchDownloadModel::SetList(const QString& title, int length)
{
    FIsList = true;
    FListTitle = title;
    FListLength = std::max(length, 0);
    FTrackNumbers = true;
}

void TBatchDownloadModel::Load()
{
    FBase.Load();
}

void TBatchDownloadModel::Save() const
{
    TKTSettings* settings = GetSettings();
    settings->BeginUpdate();
    settings->SetSettingstring(AppKey::MusicSaveTo, FBase.SaveTo());
    settings->SetSettingInteger(AppKey::MusicBitrate, FBase.BitrateIndex());
    settings->EndUpdate();
}

QString TBatchDownloadModel::PlaylistFile() const
{
    return PlaylistFileName(FBase.SaveTo(), FKeyword, FPage);
}

TSongRequest TBatchDownloadModel::Request(const TUrlInfo& song) const
{
    TUrlInfo info = song;
    if (FTrackNumbers) {
        // The list's name is the album also where the file-name pattern uses it.
        if (!FListTitle.isEmpty())
            info.Album = FListTitle;
        info.Track = std::max(info.Track, 0);
        info.TrackCount = info.Track > 0 && FListLength >= info.Track ? FListLength : 0;
    } else {
        info.Track = 0;
        info.TrackCount = 0;
    }
    TPrepareDownloadModel dialog = FBase;
    dialog.SetInfo(info);
    return dialog.Request();
}

QString TBatchDownloadModel::PlaylistName(const TUrlInfo& song) const
{
    TPrepareDownloadModel dialog = FBase;
    dialog.SetInfo(song);
    // The song's own title comes first; the dialog's serves when that decodes to nothing.
    QString title = DecodeSongTitle(song.Title);
    if (title.isEmpty())
        title = dialog.Title();
    return PlaylistEntryName(dialog.Artist(), title);
}

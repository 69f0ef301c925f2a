/*
 * Turns a result page into song requests that share one folder and bit rate. SongsOfResultList
 * makes the songs; the model then works out a request or a playlist name for each from the
 * settings held in FBase, which Load fills.
 */
#include "BatchDownloadModel.h"

#include "AppSettingKeys.h"
#include "BatchPlaylists.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "KTUtils.h"
#include "ResultPage.h"

QList<TUrlInfo> SongsOfResultList(const TNameValueList& list, const QString& keyword)
{
    QList<TUrlInfo> songs;
    for (const TShownEntry& entry : ShownEntries(list).Entries) {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = entry.Id;
        // The link carries the title encoded twice and its parsing undoes one.
        try {
            info.Title = PercentDecode(EncodeTitleForLink(entry.Title));
        } catch (const EDecodeError&) {
            // A link title that cannot be decoded is replaced by the title encoded once, the form
            // info.Title has either way.
            info.Title = PercentEncode(entry.Title);
        }
        info.Long = StrToIntDefault(GetRuntimeLong(entry.Duration), 0);
        info.PId = entry.Index;
        info.SC_Key = keyword;
        songs.append(info);
    }
    return songs;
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
    // SetInfo works on a copy, so one song's data does not reach the next and FBase keeps the
    // batch's settings.
    TPrepareDownloadModel dialog = FBase;
    dialog.SetInfo(song);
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

#include "PrepareDownloadModel.h"

#include "AppSettingKeys.h"
#include "FileNamePattern.h"
#include "KTSettings.h"
#include "KTUtils.h"
#include "OptionsModel.h"

#include <QDate>
#include <QStandardPaths>

QString DecodeSongTitle(const QString& title)
{
    QString t = title;
    try {
        t = PercentDecode(t);
    } catch (const EDecodeError&) {
    }
    // Decoded once: an "&amp;" the result list already decoded stays an "&"
    // beside the "&lt;b&gt;" still to decode.
    return HtmlDecode(t, THtmlUnknown::KeepReference);
}

QString LeftCharacters(const QString& text, int count)
{
    if (text.size() <= count)
        return text;
    QString left = text.left(count);
    if (left.back().isHighSurrogate())
        left.chop(1);
    return left;
}

void TPrepareDownloadModel::Load()
{
    TKTSettings* settings = GetSettings();
    FSaveTo = settings->GetSettingString(AppKey::MusicSaveTo);
    // Linux desktops keep music in the XDG music folder; many have no desktop folder.
    if (FSaveTo.isEmpty())
        FSaveTo = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const int index = settings->GetSettingInteger(AppKey::MusicBitrate);
    FBitrateIndex = IsBitrateIndex(index) ? index : -1;
    FPattern = FileNamePatternSetting();
    FWholeTitles = WholeTitlesSetting();
}

void TPrepareDownloadModel::SetPattern(const QString& pattern)
{
    if (FileNamePattern::Problem(pattern).isEmpty())
        FPattern = pattern;
}

QString TPrepareDownloadModel::TitleTag(const QString& title) const
{
    return FWholeTitles ? title : LeftCharacters(title, KMaxTitleTag);
}

void TPrepareDownloadModel::FollowPattern(const QString& title)
{
    TSongNameFields fields;
    fields.Title = title;
    fields.Artist = FArtist;
    fields.Album = FAlbum;
    fields.Id = FInfo.Id;
    fields.Date = QDate::currentDate().toString(Qt::ISODate);
    FNameTitle = title;
    const FileNamePattern::TPatternPath path = FileNamePattern::ExpandParts(FPattern, fields);
    FSubFolder = path.Folder;
    FFileName = path.Name + QLatin1String(".mp3");
}

void TPrepareDownloadModel::SetInfo(const TUrlInfo& aInfo)
{
    FInfo = aInfo;
    // What the song's source named beside the title fills the tag fields.
    FArtist = aInfo.Artist;
    FAlbum = aInfo.Album;
    QString t = DecodeSongTitle(aInfo.Title);
    if (t.isEmpty())
        t = QStringLiteral("undefined");
    // The tag field holds 30 characters; the file name keeps the whole title.
    SetTitle(t);
    FollowPattern(t);
}

void TPrepareDownloadModel::SetFileName(const QString& name)
{
    FFileName = name;
    FFileNameModified = true;
}

void TPrepareDownloadModel::SetTitle(const QString& title)
{
    FTitle = TitleTag(title);
    edtTitleChange();
}

void TPrepareDownloadModel::SetAlbum(const QString& album)
{
    FAlbum = album;
    // The title the name already follows, whole or as the tag holds it.
    if (!FFileNameModified)
        FollowPattern(FNameTitle);
}

void TPrepareDownloadModel::SetArtist(const QString& artist)
{
    FArtist = artist;
    edtTitleChange();
}

void TPrepareDownloadModel::edtTitleChange()
{
    if (FFileNameModified)
        return;
    FollowPattern(FTitle);
}

QString TPrepareDownloadModel::GetSaveToFullPath(const QString& aTempExtName) const
{
    const QString folder = FSubFolder.isEmpty() ? FSaveTo : JoinPath(FSaveTo, FSubFolder);
    return JoinPath(folder, SaveFileName(aTempExtName));
}

QString TPrepareDownloadModel::SaveFileName(const QString& aTempExtName) const
{
    // Cleaned first, so a "/" in a title or a typed name never makes a folder;
    // then made a safe, visible name with its extension, as pattern parts are.
    return FileNamePattern::SafeRelativePath(CleanFileName(FFileName), aTempExtName);
}

TSongRequest TPrepareDownloadModel::Request() const
{
    TSongRequest request;
    request.Title = FTitle;
    request.Artist = FArtist;
    request.Album = FAlbum;
    request.Year = FInfo.Year;
    request.Track = FInfo.Track;
    request.TrackCount = FInfo.TrackCount;
    request.SavePath = GetSaveToFullPath(QStringLiteral(".mp3"));
    request.Bitrate = FBitrateIndex >= 0 ? BitrateFromIndex(FBitrateIndex) : -1;
    if (SplitChapters()) {
        request.SplitChapters = true;
        request.Chapters = FChapters;
        // Tracks of an album: their place in a list the video came from is not theirs.
        request.Track = 0;
        request.TrackCount = 0;
    }
    return request;
}

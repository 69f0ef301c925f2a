// TBatchDownloadModel: the dialog of a page downloaded at once without its
// widgets: the page's songs, the folder and the bit rate for all of them,
// and what each song is saved as (what the Download MP3 dialog would have
// offered for it, untouched). The window's dialog shows it; the
// command-line tool fills it from its options.
#pragma once

#include "PrepareDownloadModel.h"
#include "SongRequest.h"
#include "uMDDef.h"

#include <QList>
#include <QString>

class TNameValueList;

// The songs of a search result list in the page's order, each as its
// Download link hands it over (title without markup, percent-encoded once),
// named as the song it is (SongNaming) and with its place in the list as
// Track: the list's own number, else counted from the page's first row.
QList<TUrlInfo> SongsOfResultList(const TNameValueList& list, const QString& keyword);
// The whole list's length where it is known: the list's answer says it, or
// its first page holds all of it; 0 otherwise.
int ListLengthOf(const TNameValueList& list);

class TBatchDownloadModel
{
public:
    // The folder, bit rate, file-name pattern and title rule of the Download MP3 dialog.
    void Load();
    // Keeps the folder and the bit rate for the next dialog, as the Download MP3 dialog does.
    void Save() const;
    // The pattern the songs' names follow; one that cannot be used leaves the current one.
    void SetPattern(const QString& pattern) { FBase.SetPattern(pattern); }

    void SetSongs(const QList<TUrlInfo>& songs) { FSongs = songs; }
    const QList<TUrlInfo>& Songs() const { return FSongs; }
    int SongCount() const { return int(FSongs.size()); }

    QString SaveTo() const { return FBase.SaveTo(); }
    void SetSaveTo(const QString& folder) { FBase.SetSaveTo(folder); }
    // 0 to 3 for 64, 128, 192 and 320 kbit/s, 4 for "best (VBR)"; -1 for none chosen.
    int BitrateIndex() const { return FBase.BitrateIndex(); }
    void SetBitrateIndex(int index) { FBase.SetBitrateIndex(index); }

    // The page the songs come from: its search text and number name the playlist.
    void SetPage(const QString& keyword, int page)
    {
        FKeyword = keyword;
        FPage = page;
    }
    QString Keyword() const { return FKeyword; }
    QString PlaylistFile() const;

    // The songs are a list (a playlist or a chart, not a search): its name
    // and length (0: not known). A list's songs are numbered by default.
    void SetList(const QString& title, int length);
    bool IsList() const { return FIsList; }
    QString ListTitle() const { return FListTitle; }
    // Track numbers n/N in the list's order and the list's name as album;
    // only for a list.
    void SetTrackNumbers(bool on) { FTrackNumbers = on && FIsList; }
    bool TrackNumbers() const { return FTrackNumbers; }

    // The song as the dialog would save it in the batch's folder at its rate.
    TSongRequest Request(const TUrlInfo& song) const;
    // Its line in the playlist: artist and the whole title.
    QString PlaylistName(const TUrlInfo& song) const;

private:
    TPrepareDownloadModel FBase;
    QList<TUrlInfo> FSongs;
    QString FKeyword;
    int FPage = 1;
    bool FIsList = false;
    QString FListTitle;
    int FListLength = 0;
    bool FTrackNumbers = false;
};

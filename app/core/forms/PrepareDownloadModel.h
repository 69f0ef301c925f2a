// TPrepareDownloadModel: the fields of the prepare-download dialog and the
// rules that tie them together (file name following title and artist by the
// file-name pattern, the 30-character Title tag, the target path), without
// any widget. The dialog
// shows it; the command-line tool fills it from its options.
#pragma once

#include "FileNamePattern.h"
#include "SongRequest.h"
#include "SourceAudio.h"
#include "uMDDef.h"

#include <QString>

class TPrepareDownloadModel
{
public:
    static constexpr int KMaxTitleTag = 30;

    // "MusicSaveTo" (the XDG music folder when empty), "MusicBitrate", the
    // file-name pattern and whether titles are kept whole.
    void Load();

    // The pattern the file name follows (FileNamePattern); one that cannot
    // be used leaves the current one.
    void SetPattern(const QString& pattern);
    QString Pattern() const { return FPattern; }
    // Whole titles: the Title tag is not cut to 30 characters (the ID3v2
    // tag carries it whole; ID3v1 keeps its 30 bytes).
    void SetWholeTitles(bool value) { FWholeTitles = value; }
    bool WholeTitles() const { return FWholeTitles; }
    // The folders inside the save folder the pattern puts the song in
    // ("Band/Album"), empty for none.
    QString SubFolder() const { return FSubFolder; }

    // Fills the fields from a song: decoded title ("undefined" when empty),
    // Title tag cut to 30 characters, file name with the whole title; its
    // artist and album as given (the year and track number go to the request).
    void SetInfo(const TUrlInfo& aInfo);
    const TUrlInfo& Info() const { return FInfo; }

    QString FileName() const { return FFileName; }
    // A name typed by the user: from then on title and artist leave it alone.
    void SetFileName(const QString& name);
    bool FileNameModified() const { return FFileNameModified; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title);
    QString Artist() const { return FArtist; }
    void SetArtist(const QString& artist);
    QString Album() const { return FAlbum; }
    void SetAlbum(const QString& album);
    QString SaveTo() const { return FSaveTo; }
    void SetSaveTo(const QString& folder) { FSaveTo = folder; }
    // 0 to 3 for 64, 128, 192 and 320 kbit/s, 4 for "best (VBR)"; -1 for none chosen.
    int BitrateIndex() const { return FBitrateIndex; }
    void SetBitrateIndex(int index) { FBitrateIndex = index; }

    // The sound of the song's source, once the site has told it.
    const TSourceAudio& SourceAudio() const { return FSourceAudio; }
    void SetSourceAudio(const TSourceAudio& audio) { FSourceAudio = audio; }
    // The source and, when the chosen bit rate is above it, that it will not
    // sound better; empty while the source is not known.
    QString SourceRateNotice() const { return ::SourceRateNotice(FSourceAudio, FBitrateIndex); }

    // The save folder and the pattern's folders joined with the cleaned file name, aTempExtName
    // appended unless the name already ends with it (letter case ignored).
    QString GetSaveToFullPath(const QString& aTempExtName) const;
    // The name alone, exactly as it will be written (cleaned, ".mp3" added, within 255 bytes).
    QString SaveFileName(const QString& aTempExtName) const;

    // The video's chapters (two or more): the dialog offers to save it as
    // one track per chapter. Splitting asks the session to cut it; the album
    // is then the video's title unless one was given.
    void SetChapters(const TChapterList& chapters) { FChapters = chapters; }
    const TChapterList& Chapters() const { return FChapters; }
    void SetSplitChapters(bool value) { FSplitChapters = value; }
    bool SplitChapters() const { return FSplitChapters && FChapters.size() >= 2; }

    // The fields as the session takes them: an MP3 in the save folder.
    TSongRequest Request() const;

private:
    void edtTitleChange();
    // The pattern's folders and name for these title and the song's other fields.
    void FollowPattern(const QString& title);
    QString TitleTag(const QString& title) const;

    TUrlInfo FInfo;
    QString FFileName;
    QString FTitle;
    QString FArtist;
    QString FAlbum;
    QString FSaveTo;
    int FBitrateIndex = -1;
    bool FFileNameModified = false;
    TSourceAudio FSourceAudio;
    QString FPattern = FileNamePattern::Default();
    QString FSubFolder;
    QString FNameTitle; // the title the file name follows
    bool FWholeTitles = false;
    TChapterList FChapters;
    bool FSplitChapters = false;
};

// The title as the site's link carried it: percent-decoded, then HTML-
// decoded; a step that fails keeps the text it was given.
QString DecodeSongTitle(const QString& title);
// The first count characters of text, never ending inside a surrogate pair.
QString LeftCharacters(const QString& text, int count);

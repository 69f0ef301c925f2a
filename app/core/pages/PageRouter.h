// TPageRouter: where a page command goes. A result's Play goes to the
// preview player, its Download through the archive's question and the
// Download MP3 dialog to the session, a page number or a keyword to a new
// search. The window supplies the dialogs and the pages; the routing itself,
// and the search context it puts together from them, needs no display.
#pragma once

#include "DoSearch.h"
#include "SongRequest.h"
#include "uMDDef.h"

#include <QString>
#include <QStringList>

#include <optional>

class IAppStrings;
class ICenterPages;
class IKeywordBox;
class IMessageBoxes;
class IPreviewPlayer;
class TArchiveKeeper;
class TBatchDownloadModel;
class TBatchPlaylists;
class TDownloadSession;
class TSearchHistory;
class TVideoSearch;

// What the routing needs from the window around it.
class IPageWindow
{
public:
    virtual ~IPageWindow() = default;
    // The Download MP3 dialog for the song: its request after OK, none after Cancel.
    virtual std::optional<TSongRequest> AskSongRequest(const TUrlInfo& info) = 0;
    // The dialog of a page downloaded at once (folder, bit rate); false for Cancel.
    virtual bool AskBatchRequest(TBatchDownloadModel& model) = 0;
    // A "MsgBox." question with Yes and No and its placeholders; true for Yes.
    virtual bool Confirm(const QString& key, const QStringList& args) = 0;
    // A "MsgBox." warning with its placeholders.
    virtual void Warn(const QString& key, const QStringList& args) = 0;
    // Script code for the result page; errors are ignored.
    virtual void RunPageScript(const QString& code) = 0;
    // A song went to the download list.
    virtual void SongQueued() = 0;
    // The keyword box shows keyword.
    virtual void ShowKeyword(const QString& keyword) = 0;
};

class TPageRouter
{
public:
    // messages and strings serve the searches (refusals, page templates).
    TPageRouter(TDownloadSession& session, TArchiveKeeper& archive, IPageWindow& window,
                IMessageBoxes& messages, const IAppStrings& strings);

    // Acts on a page command's record (kept as the current one); false for
    // a record without an action.
    bool DispatchUrlInfo(const TUrlInfo& aInfo);
    // Asks whether an archived song is wanted again, then for the dialog's
    // values, and hands the song to the session.
    void Download(const TUrlInfo& aInfo);
    // Every song of the result page shown: the archive's question once for
    // those saved before, one dialog for all, then a task per song and the
    // page's playlist followed as they are saved.
    void DownloadAll();
    // Where a batch's playlist is kept up; none: batches get no playlist.
    void SetPlaylists(TBatchPlaylists* playlists) { FPlaylists = playlists; }
    // The one entry of every search; false when refused or no pages stand.
    bool DoSearch(const QString& keyword, int page);
    bool AdvancedSearch(const TAdvancedSearchFields& fields);
    // Repeat off, one, all (1 to 3) for the player.
    void SetRepeatMode(int aMode);

    // The pages a search fills, the search that loads them, the keyword box
    // and its history; the window sets them when it places its frames and
    // takes them back (nulls) before freeing them. A search is refused while
    // any is missing.
    void SetSearchPages(ICenterPages* pages, TVideoSearch* search, IKeywordBox* keywordBox,
                        TSearchHistory* history);
    // The parts a search works on; none while the pages are not placed.
    std::optional<TSearchContext> SearchContext();

    // Play commands and repeat modes go here; none while no player stands.
    void SetPreviewPlayer(IPreviewPlayer* player) { FPlayer = player; }
    IPreviewPlayer* PreviewPlayer() const { return FPlayer; }

private:
    // False when the user declined a song the archive holds.
    bool AskArchivedAgain(const QString& id);

    TDownloadSession& FSession;
    TArchiveKeeper& FArchive;
    IPageWindow& FWindow;
    IMessageBoxes& FMessages;
    const IAppStrings& FStrings;
    IPreviewPlayer* FPlayer = nullptr;
    TBatchPlaylists* FPlaylists = nullptr;
    ICenterPages* FPages = nullptr;
    TVideoSearch* FSearch = nullptr;
    IKeywordBox* FKeywordBox = nullptr;
    TSearchHistory* FHistory = nullptr;
};

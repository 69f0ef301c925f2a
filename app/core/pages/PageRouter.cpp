#include "PageRouter.h"

#include "BatchDownloadModel.h"
#include "BatchPlaylists.h"
#include "DownloadArchive.h"
#include "DownloadSession.h"
#include "ExtractorPages.h"
#include "KTUtils.h"
#include "OptionsModel.h"
#include "PreviewPlayer.h"
#include "SongNaming.h"
#include "SongRequest.h"

#include "VideoSearch.h"

#include <QDir>
#include <QFileInfo>

TPageRouter::TPageRouter(TDownloadSession& session, TArchiveKeeper& archive, IPageWindow& window,
                         IMessageBoxes& messages, const IAppStrings& strings)
    : FSession(session), FArchive(archive), FWindow(window), FMessages(messages), FStrings(strings)
{
}

void TPageRouter::SetSearchPages(ICenterPages* pages, TVideoSearch* search, IKeywordBox* keywordBox,
                                 TSearchHistory* history)
{
    FPages = pages;
    FSearch = search;
    FKeywordBox = keywordBox;
    FHistory = history;
}

std::optional<TSearchContext> TPageRouter::SearchContext()
{
    if (!FPages || !FSearch || !FKeywordBox || !FHistory)
        return std::nullopt;
    // Put together anew for each search, so pointers changed by SetSearchPages count from the next
    // search on.
    return TSearchContext{
        FSession.CurrentInfo(), *FSearch, *FPages, *FKeywordBox, FMessages, FStrings, *FHistory};
}

bool TPageRouter::DispatchUrlInfo(const TUrlInfo& aInfo)
{
    TCurrentInfo& current = FSession.CurrentInfo();
    current.URLInfo = aInfo;
    switch (aInfo.Action) {
    case UA_NONE:
        return false;
    case UA_PLAY:
        if (FPlayer) {
            FPlayer->SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Stop,"));
            // The result list keeps the site's entities for markup ("&lt;b&gt;"); the
            // strip shows text, so it gets the title the result page shows.
            FPlayer->SetFlashVar(QStringLiteral("callbackvar"),
                                 QStringLiteral("Title,") + HtmlDecode(aInfo.Title, THtmlUnknown::KeepText));
            FPlayer->SetFlashVar(QStringLiteral("callbackvar"), QStringLiteral("Wait,"));
            FPlayer->GetFlv(aInfo.Id);
        }
        FWindow.RunPageScript(QStringLiteral("ShowIcon(%1);").arg(aInfo.PId));
        break;
    case UA_DOWNLOAD:
        Download(aInfo);
        break;
    case UA_FLIPPAGE:
        DoSearch(current.Keyword, aInfo.Page);
        break;
    case UA_SEARCH:
        FWindow.ShowKeyword(current.Keyword);
        DoSearch(current.Keyword, 1);
        break;
    }
    return true;
}

void TPageRouter::Download(const TUrlInfo& aInfo)
{
    if (!AskArchivedAgain(aInfo.Id))
        return;
    // The dialog offers the song's artist and title, not the video's whole title.
    TUrlInfo info = aInfo;
    if (info.Artist.isEmpty())
        NameSong(info, SongOfLink(FSearch ? FSearch->SearchResult() : nullptr, info));
    const std::optional<TSongRequest> request = FWindow.AskSongRequest(info);
    if (!request)
        return;
    FSession.Download(info, *request);
    // The page marks the entry as queued, also when the list already held it.
    FWindow.RunPageScript(QStringLiteral("ShowDIcon(%1);").arg(aInfo.PId));
    FWindow.SongQueued();
}

void TPageRouter::DownloadAll()
{
    const TNameValueList* results = FSearch ? FSearch->SearchResult() : nullptr;
    const TCurrentInfo& current = FSession.CurrentInfo();
    const QList<TUrlInfo> songs = results ? SongsOfResultList(*results, current.Keyword) : QList<TUrlInfo>();
    if (songs.isEmpty()) {
        FWindow.Warn(QStringLiteral("MsgBox.BatchNoSongs"), {});
        return;
    }

    // One question for all the songs saved before.
    QHash<QString, QString> archived; // id: where it was saved
    bool warned = false;
    for (const TUrlInfo& song : songs) {
        QString savedPath;
        QString error;
        switch (FArchive.Lookup(song.Id, &savedPath, &error)) {
        case TArchiveKeeper::KArchived:
            archived.insert(song.Id, savedPath);
            break;
        case TArchiveKeeper::KUnusable:
            if (!warned)
                FWindow.Warn(QStringLiteral("MsgBox.ArchiveDamaged"), {error});
            warned = true;
            break;
        case TArchiveKeeper::KNotArchived:
            break;
        }
    }
    const bool again = archived.isEmpty() ||
                       FWindow.Confirm(QStringLiteral("MsgBox.BatchAlreadyDownloaded"),
                                       {QString::number(archived.size()), QString::number(songs.size())});
    QList<TUrlInfo> wanted;
    for (const TUrlInfo& song : songs) {
        if (again || !archived.contains(song.Id))
            wanted.append(song);
    }
    if (wanted.isEmpty())
        return;

    TBatchDownloadModel model;
    model.Load();
    model.SetPage(current.Keyword, current.Page);
    model.SetSongs(wanted);
    // A playlist or a chart is a list whose order means something; a search's is not.
    if (!LinksOfKeyword(current.Keyword).isEmpty() && results->Contains(QStringLiteral("LISTTITLE")))
        model.SetList(ListTitleOf(*results), ListLengthOf(*results));
    if (!FWindow.AskBatchRequest(model))
        return;

    QList<TPlaylistEntry> entries;
    for (const TUrlInfo& song : songs) {
        TPlaylistEntry entry;
        entry.Seconds = song.Long;
        entry.Name = model.PlaylistName(song);
        if (again || !archived.contains(song.Id)) {
            entry.SavePath = FSession.Download(song, model.Request(song)).SavePath;
            FWindow.RunPageScript(QStringLiteral("ShowDIcon(%1);").arg(song.PId));
        } else {
            // A song left out keeps its place in the list where its file still is.
            entry.SavePath = archived.value(song.Id);
            entry.Saved = QFileInfo(entry.SavePath).isFile();
        }
        if (QDir::isAbsolutePath(entry.SavePath))
            entries.append(entry);
    }
    if (FPlaylists && BatchPlaylistSetting())
        FPlaylists->Add(model.PlaylistFile(), entries);
    FWindow.SongQueued();
}

bool TPageRouter::AskArchivedAgain(const QString& id)
{
    QString savedPath;
    QString error;
    switch (FArchive.Lookup(id, &savedPath, &error)) {
    case TArchiveKeeper::KNotArchived:
        return true;
    case TArchiveKeeper::KUnusable:
        // The song is not held back by a damaged archive; the user learns why nothing is asked.
        FWindow.Warn(QStringLiteral("MsgBox.ArchiveDamaged"), {error});
        return true;
    case TArchiveKeeper::KArchived:
        break;
    }
    // An archive entry without a path is named by its id in the question.
    const QString where = savedPath.isEmpty() ? id : QDir::toNativeSeparators(savedPath);
    return FWindow.Confirm(QStringLiteral("MsgBox.AlreadyDownloaded"), {where});
}

bool TPageRouter::DoSearch(const QString& keyword, int page)
{
    std::optional<TSearchContext> context = SearchContext();
    // Without a context the search is not called and the result is false. The "::" picks the free
    // function; the plain name would find this member.
    return context && ::DoSearch(*context, keyword, page);
}

bool TPageRouter::AdvancedSearch(const TAdvancedSearchFields& fields)
{
    std::optional<TSearchContext> context = SearchContext();
    return context && ::AdvancedSearch(*context, fields);
}

void TPageRouter::SetRepeatMode(int aMode)
{
    // The mode is not kept here, so a call made while no player is set has no effect on one set
    // later.
    if (FPlayer)
        FPlayer->SetRepeatMode(aMode);
}

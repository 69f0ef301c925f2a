#include "KTBuiltInTexts.h"

// One table for every built-in text, so that a translator finds each key here
// and nowhere else. "<BR>" is a line break; "{AppName}" the application's name.
QString BuiltInLanguageData()
{
    // In this raw string quotes and backslashes stand for themselves, but a closing parenthesis
    // directly followed by a quote would end it early. A value must stay on its line, because a
    // real line break would start the next entry. {1}, {2} and {3} are filled in the order the
    // caller passes its values: the about box gives the version for "Version : {1}".
    // Info.MultiTask uses %d instead, so its placeholder cannot be swapped for {1} without
    // changing its caller. "&" marks the mnemonic of a button. The Language value "English" is
    // also what the about box compares with to leave out the translator's line.
    return QStringLiteral(R"([Info]
Language=English
Translator=
Version=1

[LibRes]
btnOk.Caption=&Ok
btnCancel.Caption=&Cancel
cbAutoCheckUpdate.Caption=&Automatically Check Update
lblSupport.Caption=Support
Splash.Starting=Starting...
Splash.Tagline=Find it.  Hear it.  Keep it.
MsgBox.CannotOpen=No program on this computer opened it. You can open it yourself:<BR>{1}
TfrmKTAboutForm.Caption=About {AppName}
TfrmKTAboutForm.CopyRightLine1={AppName}
TfrmKTAboutForm.CopyRightLine2=Version : {1}
TfrmKTAboutForm.CopyRightLine3={1} is tranlated by {2}
TfrmKTUpdateForm.Caption=Update {AppName}
Update.Connecting=Connecting Update Server...
Update.LastVersionAlready=Your {AppName} is the latest version already.
Update.NetError=Can't connect to {AppName} Update Server. There are several possible reasons: <BR>Your computer is not connected to the internet. <BR>{AppName} Update Server is busy now. <BR><BR>Please try again later.<BR>

[SkinRes]
MsgDlg.Warning=Warning
MsgDlg.Error=Error
MsgDlg.Information=Information
MsgDlg.Confirmation=Confirm
MsgDlg.Yes=&Yes
MsgDlg.No=&No
MsgDlg.OK=OK
MsgDlg.Cancel=Cancel
MsgDlg.Abort=&Abort
MsgDlg.Retry=&Retry
MsgDlg.Ignore=&Ignore
MsgDlg.All=&All
MsgDlg.NoToAll=N&o to All
MsgDlg.YesToAll=Yes to &All
MsgDlg.Help=&Help
MsgDlg.ShowAgain=Do not display this message again

[AppRes]
MsgBox.AVLibLoadFailed=AVLib Load Failed.
MsgBox.ContinueLastTask=Would you like to restart the incomplete task?
MsgBox.DirNotExists=Directory cannot be created.
MsgBox.InfoGetting=Please wait a minute for downloading searching info.
MsgBox.NoEnterAdvKeywords=Please enter one of Artist, Title, Album or Edition sections at least.
MsgBox.NoEnterKeyword=Please enter the keyword.
MsgBox.RemoveAll=Remove all tasks from download list. Are you sure?
MsgBox.RemoveTask=Are you sure to stop this running task?
MsgBox.TaskExists=This task is already in the Download List.
MsgBox.TerminateDown=There are some tasks still running. Exit anyway?
MsgBox.AlreadyDownloaded=Already downloaded to {1}: download again?
MsgBox.ArchiveDamaged=The download archive cannot be used: {1}
MsgBox.BatchAlreadyDownloaded={1} of the {2} songs of this page were downloaded before. Download them again?<BR>No leaves them out.
MsgBox.BatchNoSongs=This page lists no songs to download.
MsgBox.FollowStarted=Following {1}: its songs are saved to {2}, and the songs it gains whenever Tunewell starts and once a day while it runs.
MsgBox.FollowFailed=The followed lists cannot be used: {1}
MsgBox.FollowRemoved=No longer in "{2}" online ({1}):<BR>{3}<BR>Delete their saved files? No keeps them.
MsgBox.LinkRefused=Only http and https addresses can be opened; these were left out:<BR>{1}
MsgBox.ExtractorMissing={1}<BR>Tunewell reads video addresses with yt-dlp: Options → Site → "Get the current extractor" installs its current release.
MsgBox.ExtractorFailed=The extractor could not read this address:<BR>{1}<BR>A newer yt-dlp may help: Options → Site → "Check for updates".
Text.AddLinkTitle=Add Link
Text.AddLinkPrompt=Video or playlist addresses, one per line:
Text.ExtractorFound=Extractor: {1} {2}
Text.ExtractorMissing=Extractor: {1} not found
Failure.NoConnection=No connection to {1}
Failure.NoConnectionNext=Check the network connection, then try again.
Failure.SiteAnswer={1} answered with an error
Failure.SiteAnswerNext=Try again in a while; if it keeps failing, choose another site in Options → Site.
Failure.Extractor=The extractor could not read {1}
Failure.ExtractorNext=A newer extractor often helps: "Check for updates" in Options → Site, or tunewell-cli extractor update; then try again.
Failure.ExtractorMissing=The extractor is not installed
Failure.SiteGuarded={1} wants to be sure that a person is watching
Failure.SiteGuardedNext=Choose a browser in which you visited the site in Options → Site (or tunewell-cli --cookies-from-browser NAME); its cookies stay in the browser.
Failure.ExtractorMissingNext=Get it with "Get the current extractor" in Options → Site (or tunewell-cli extractor update), or name one there.
Failure.NoSearch=No search is set for the extractor
Failure.NoSearchNext=Choose the kind of search in Options → Site, or set one: tunewell-cli config set Extractor.SearchTemplate "ytsearch20:{keyword}"
Text.HotSongs=Hot Songs
Failure.NoCategory=There is no such category
MsgBox.SearchFailed={1}<BR>{2}<BR>{3}
MsgBox.UpdateOff=Tunewell has no update service yet. Newer versions come with your system's updates or a new package.
MsgBox.TaskListNotSaved=The download list cannot be saved to {1}: the disk may be full or read-only.<BR>Tunewell keeps trying; until a save succeeds, the songs added or changed since the last one are not kept.
MsgBox.ExitUnsaved=The download list cannot be saved to {1}: after exiting, the songs in it are gone.<BR>Exit anyway?
MsgBox.TempDirNotWritable=The folder for downloads in progress cannot be created or written: {1}
MsgBox.SettingsUnsaved=The settings in {1} cannot be saved: {2}.<BR>Changes made now last only until Tunewell ends. Use a folder of your own ({3}) from the next start on, with these settings copied there?
MsgBox.SettingsFolderUnusable=The settings folder {1} cannot be used: {2}.<BR>Tunewell uses {3} for now, and {1} again once it can be written. Use {3} from now on?
Notify.Failed=Failed: {1}
Notify.NoReason=The song could not be saved.
Notify.SongsFinished={1} songs finished
Notify.SongsFailed={1} songs failed
Notify.SongsMixed={1} songs finished, {2} failed
Text.ChooseArchive=Download archive
Status.CannotPlay=This song cannot be played in the preview.
Status.Connecting=Connecting
Status.ConnectingPlayOnline=Connecting...
Status.Downloading=Downloading
Status.Failed=Failed
Status.Finished=Finished
Status.Paused=Paused
Status.Ready=Ready
Status.StartsIn=starts in {1} s
CookieOffer.Title=The site asks for a check
CookieOffer.Text=The site wants to be sure that a person is watching.<BR>The extractor can use the cookies of a browser in which you visited the site,<BR>for the songs the site guards only. The cookies stay in the browser;<BR>this program neither copies, stores nor shows them.<BR><BR>Use the cookies of:
CookieOffer.NoBrowser=The site wants to be sure that a person is watching. The extractor can use the cookies of a browser in which you visited the site, but no browser profile was found here. Once there is one, choose it in Options, Site.
Status.TaskListNotSaved=The download list cannot be saved ({1}); trying again
Status.TaskListSaved=The download list is saved again.
Status.PlaylistNotWritten=The playlist cannot be written: {1}
Status.FollowQueued="{1}": {2} new songs queued
Status.FollowFailed=The followed list {1} cannot be read: {2}
Status.FollowRemoved="{1}": {2} songs are no longer in the list online
Info.NoTask=No task.
Info.OneTask=1 task is running.
Info.MultiTask=%d tasks are running.
List.Title=Title
List.SaveLocation=Save Location
List.Length=Length
List.Status=Status
List.Speed={1}/s
List.TimeLeft={1} left
Player.Previous=Previous
Player.PlayPause=Play / Pause
Player.Next=Next
Player.Position=Position
Player.Volume=Volume
Player.Repeat=Repeat: off / one / all
Player.Download=Download this song
Player.List=Download list
Text.AdvanceSearch=Advance Search:
Text.BlankKeyWord=Title/Artist/Album
Text.ClearRecent=- Clear -
Text.BestVbr=best (VBR)
Text.TitleLimit=No more than 30 characters.
Text.ChooseSaveFolder=Save to
Text.BatchSongCount={1} songs of this page will be downloaded.
Text.BatchPlaylist=Playlist: {1}
Text.SourceRate=source: {1} {2} kbit/s
Text.SourceRateAbove=source: {1} {2} kbit/s — {3} will not sound better
Tpl.ResultFile=res/result_en.html
Tpl.CategoryFile=res/categories_en.html
Tpl.KeywordListFile=res/keywordlist_en.html
Tpl.WelcomeFile=res/welcome.html
Tpl.ErrorFile=res/error.html
Tpl.LoadingFile=res/loading.html
)");
}

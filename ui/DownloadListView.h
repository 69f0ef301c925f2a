// TfrmDownloadList: the download list panel. A tree view over the session's
// task list (TDownloadListModel) with the eight list commands as actions and
// their pop-up menu; the actions can belong to the main window, whose menus
// and buttons show the same ones.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmDownloadList;
}
class QAction;
class QMenu;
class TDownloadListModel;
class TDownloadSession;
class TCookieOffer;
class TKTMultiLang;

class TfrmDownloadList : public QWidget
{
    Q_OBJECT
public:
    // actionOwner: where the eight actions live (the main window, so that its
    // translation and its menus reach them); the view itself when null. Actions
    // the owner already has under those names are used as they are.
    TfrmDownloadList(TDownloadSession& session, QWidget* parent = nullptr, QObject* actionOwner = nullptr);
    ~TfrmDownloadList() override;

    TDownloadListModel* Model() const { return FModel; }
    // The row selected, -1 for none.
    int SelectedRow() const;
    // Every selected row, in order; several can be selected.
    QList<int> SelectedRows() const;
    void SelectRow(int row);
    void SelectRows(const QList<int>& rows);

    void RefreshList();
    void CheckAct();
    int GetIdxBySavePath(const QString& aFileName) const;
    // Recounts running tasks, reports the text (StatusInfoChanged), then CheckAct.
    void UpdateTaskCountStatus();

    QAction* actOpenFile;
    QAction* actOpenContainingFolder;
    QAction* actRestart;
    QAction* actRemoveTask;
    QAction* actMoveUp;
    QAction* actMoveDown;
    QAction* actClearFinishedTask;
    QAction* actClearAll;
    // Pause keeps the selected task's bytes; Resume continues it. Space on
    // the list does whichever of the two the selected row allows.
    QAction* actPause;
    QAction* actResume;
    QMenu* pmDL;

    void actOpenFileExecute();
    void actOpenContainingFolderExecute();
    void actRestartExecute();
    void actRemoveTaskExecute();
    void actMoveUpExecute();
    void actMoveDownExecute();
    void actClearFinishedTaskExecute();
    void actClearAllExecute();
    void actPauseExecute();
    void actResumeExecute();

signals:
    // The task-count text for the status line.
    void StatusInfoChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(QObject* owner, const char* name, const QString& caption);
    void mdDownloaderStateChanged(int index, int state);
    // The site guarded a song's address: once a run, offers the browsers
    // whose cookies the extractor may use.
    void OfferCookies();
    QString SavePath(int row) const;
    void OpenOnDesktop(const QString& path);
    void TranslateColumnTitles();

    std::unique_ptr<Ui::TfrmDownloadList> ui;
    TDownloadSession& FSession;
    std::unique_ptr<TCookieOffer> FCookieOffer;
    TDownloadListModel* FModel;
    TKTMultiLang* KTMultiLang;
    int FShownRows = 0;
};

#include "DownloadListView.h"

#include "DownloadItem.h"
#include "DownloadListModel.h"
#include "DownloadSession.h"
#include "KTEngineCore.h"
#include "KTMultiLang.h"
#include "ui_DownloadListView.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>

namespace {

// The row pictures: 0 at work, 1 waiting or failed, 2 finished.
class TRowImageModel : public QIdentityProxyModel
{
public:
    explicit TRowImageModel(QObject* parent) : QIdentityProxyModel(parent)
    {
        QStyle* style = QApplication::style();
        FImages[0] = style->standardIcon(QStyle::SP_ArrowDown);
        FImages[1] = style->standardIcon(QStyle::SP_MediaPause);
        FImages[2] = style->standardIcon(QStyle::SP_DialogApplyButton);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == TDownloadListModel::KColTitle) {
            const int image = QIdentityProxyModel::data(index, TDownloadListModel::KImageRole).toInt();
            return image >= 0 && image < 3 ? FImages[image] : QIcon();
        }
        // Titles, paths and reasons come from outside: a tool tip would render
        // "<img src=...>" in them as a picture, so they are shown as text.
        if (role == Qt::ToolTipRole) {
            const QString tip = QIdentityProxyModel::data(index, role).toString();
            return tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QIcon FImages[3];
};

int Ask(const QString& key, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TKTEngineCore* engine = GetEngine();
    if (engine == nullptr)
        return (buttons & mbOK) ? mrOk : mrYes;
    return engine->ShowMessageEx(key, {}, 0, type, buttons, 0, false);
}

} // namespace

TfrmDownloadList::TfrmDownloadList(TDownloadSession& session, QWidget* parent, QObject* actionOwner)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmDownloadList>()), FSession(session),
      FModel(new TDownloadListModel(session, this)), KTMultiLang(new TKTMultiLang(this))
{
    ui->setupUi(this);
    KTMultiLang->setObjectName(QStringLiteral("KTMultiLang"));
    QObject* owner = actionOwner ? actionOwner : this;
    actOpenFile = MakeAction(owner, "actOpenFile", tr("&Open Destination File"));
    actOpenContainingFolder = MakeAction(owner, "actOpenContainingFolder", tr("Open Destination &Folder"));
    actRestart = MakeAction(owner, "actRestart", tr("&Download again"));
    actRemoveTask = MakeAction(owner, "actRemoveTask", tr("&Remove Task"));
    actMoveUp = MakeAction(owner, "actMoveUp", tr("Move &Up"));
    actMoveDown = MakeAction(owner, "actMoveDown", tr("Move &Down"));
    actClearFinishedTask = MakeAction(owner, "actClearFinishedTask", tr("Clear &Completed"));
    actClearAll = MakeAction(owner, "actClearAll", tr("&Remove All"));
    actPause = MakeAction(owner, "actPause", tr("&Pause"));
    actResume = MakeAction(owner, "actResume", tr("Res&ume"));
    connect(actOpenFile, &QAction::triggered, this, &TfrmDownloadList::actOpenFileExecute);
    connect(actOpenContainingFolder, &QAction::triggered, this,
            &TfrmDownloadList::actOpenContainingFolderExecute);
    connect(actRestart, &QAction::triggered, this, &TfrmDownloadList::actRestartExecute);
    connect(actRemoveTask, &QAction::triggered, this, &TfrmDownloadList::actRemoveTaskExecute);
    connect(actMoveUp, &QAction::triggered, this, &TfrmDownloadList::actMoveUpExecute);
    connect(actMoveDown, &QAction::triggered, this, &TfrmDownloadList::actMoveDownExecute);
    connect(actClearFinishedTask, &QAction::triggered, this, &TfrmDownloadList::actClearFinishedTaskExecute);
    connect(actClearAll, &QAction::triggered, this, &TfrmDownloadList::actClearAllExecute);
    connect(actPause, &QAction::triggered, this, &TfrmDownloadList::actPauseExecute);
    connect(actResume, &QAction::triggered, this, &TfrmDownloadList::actResumeExecute);
    ui->lvDL->installEventFilter(this);

    pmDL = new QMenu(this);
    pmDL->setObjectName(QStringLiteral("pmDL"));
    pmDL->addActions({actOpenFile, actOpenContainingFolder, actRestart, actRemoveTask, actMoveUp, actMoveDown,
                      actClearFinishedTask, actClearAll});
    pmDL->insertActions(actRemoveTask, {actPause, actResume});
    connect(pmDL, &QMenu::aboutToShow, this, &TfrmDownloadList::CheckAct);
    connect(ui->lvDL, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmDL->popup(ui->lvDL->viewport()->mapToGlobal(at)); });

    auto* images = new TRowImageModel(this);
    images->setSourceModel(FModel);
    ui->lvDL->setModel(images);
    QHeaderView* header = ui->lvDL->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    header->resizeSection(TDownloadListModel::KColTitle, 187);
    header->setSectionResizeMode(TDownloadListModel::KColSaveLocation, QHeaderView::Stretch);
    header->resizeSection(TDownloadListModel::KColLength, 60);
    header->resizeSection(TDownloadListModel::KColStatus, 60);
    ui->lvDL->setIconSize(QSize(16, 16));

    connect(ui->lvDL->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmDownloadList::CheckAct);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmDownloadList::CheckAct);
    connect(ui->lvDL, &QAbstractItemView::doubleClicked, this, &TfrmDownloadList::actOpenFileExecute);
    connect(&session, &TDownloadSession::TaskStateChanged, this, &TfrmDownloadList::mdDownloaderStateChanged);

    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        KTMultiLang->SetLanguageData(engine->LanguageData());
    KTMultiLang->Loaded();
    CheckAct();
}

TfrmDownloadList::~TfrmDownloadList() = default;

QAction* TfrmDownloadList::MakeAction(QObject* owner, const char* name, const QString& caption)
{
    // The main window's action list already holds them: menus and buttons share one action each.
    if (auto* existing = owner->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
        return existing;
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

int TfrmDownloadList::SelectedRow() const
{
    const QModelIndexList rows = ui->lvDL->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmDownloadList::SelectRow(int row)
{
    QAbstractItemModel* model = ui->lvDL->model();
    if (row < 0 || row >= model->rowCount()) {
        ui->lvDL->selectionModel()->clearSelection();
        return;
    }
    ui->lvDL->setCurrentIndex(model->index(row, 0));
    ui->lvDL->selectionModel()->select(model->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmDownloadList::RefreshList()
{
    FModel->RefreshList();
    CheckAct();
}

void TfrmDownloadList::CheckAct()
{
    const TListActionState s = CheckListActions(FSession, SelectedRow());
    actOpenFile->setEnabled(s.OpenFile);
    actOpenContainingFolder->setEnabled(s.OpenContainingFolder);
    actRestart->setEnabled(s.Restart);
    actRemoveTask->setEnabled(s.RemoveTask);
    actMoveUp->setEnabled(s.MoveUp);
    actMoveDown->setEnabled(s.MoveDown);
    actClearFinishedTask->setEnabled(s.ClearFinishedTask);
    actClearAll->setEnabled(s.ClearAll);
    actPause->setEnabled(s.Pause);
    actResume->setEnabled(s.Resume);
}

void TfrmDownloadList::actPauseExecute()
{
    const int row = SelectedRow();
    if (row >= 0)
        FSession.PauseTask(row);
    UpdateTaskCountStatus();
}

void TfrmDownloadList::actResumeExecute()
{
    const int row = SelectedRow();
    if (row >= 0)
        FSession.ResumeTask(row);
    UpdateTaskCountStatus();
}

bool TfrmDownloadList::eventFilter(QObject* watched, QEvent* event)
{
    // Space would only select the current row again: here it pauses or resumes it.
    if (watched == ui->lvDL && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        const TListActionState s = CheckListActions(FSession, SelectedRow());
        if (s.Pause)
            actPauseExecute();
        else if (s.Resume)
            actResumeExecute();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int TfrmDownloadList::GetIdxBySavePath(const QString& aFileName) const
{
    for (int i = 0; i < FSession.TaskCount(); ++i) {
        if (SavePath(i) == aFileName)
            return i;
    }
    return -1;
}

QString TfrmDownloadList::SavePath(int row) const
{
    return FSession.TaskSong(row).Song.SavePath;
}

void TfrmDownloadList::UpdateTaskCountStatus()
{
    emit StatusInfoChanged(TaskCountStatusText(FSession));
    CheckAct();
}

void TfrmDownloadList::mdDownloaderStateChanged(int /*index*/, int state)
{
    // A failed task frees its slot for the next ready one.
    if (state == KFailed)
        FSession.Resume();
    UpdateTaskCountStatus();
}

void TfrmDownloadList::actOpenFileExecute()
{
    const int row = SelectedRow();
    const TDownloadItem* item = FSession.Task(row);
    if (item == nullptr || item->DownloadState() != KFinished)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(SavePath(row)));
}

void TfrmDownloadList::actOpenContainingFolderExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString path = SavePath(row);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path.left(slash + 1)));
}

void TfrmDownloadList::actRestartExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FSession.Restart(row);
    SelectRow(row);
}

void TfrmDownloadList::actRemoveTaskExecute()
{
    const int row = SelectedRow();
    if (row >= 0) {
        if (FSession.Task(row)->DownloadState() == KDownloading &&
            Ask(QStringLiteral("MsgBox.RemoveTask"), TMsgDlgType::mtInformation, mbYes | mbNo) != mrYes)
            return;
        FSession.RemoveTask(row);
        CheckAct();
    }
    UpdateTaskCountStatus();
}

void TfrmDownloadList::actMoveUpExecute()
{
    const int row = SelectedRow();
    if (row <= 0)
        return;
    FSession.MoveUp(row);
    // The moved task stays selected, so that it can be moved on.
    SelectRow(row - 1);
}

void TfrmDownloadList::actMoveDownExecute()
{
    const int row = SelectedRow();
    if (row < 0 || row + 1 >= FSession.TaskCount())
        return;
    FSession.MoveDown(row);
    SelectRow(row + 1);
}

void TfrmDownloadList::actClearFinishedTaskExecute()
{
    FSession.ClearFinished();
    RefreshList();
}

void TfrmDownloadList::actClearAllExecute()
{
    if (FSession.TaskCount() == 0)
        actClearAll->setEnabled(false);
    if (Ask(QStringLiteral("MsgBox.RemoveAll"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) == mrOk) {
        FSession.ClearAll();
        RefreshList();
        actClearAll->setEnabled(false);
    }
    UpdateTaskCountStatus();
}

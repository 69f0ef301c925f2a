#include "DownloadListView.h"

#include "AppText.h"
#include "CookieOffer.h"
#include "DownloadItem.h"
#include "DownloadListModel.h"
#include "DownloadSession.h"
#include "KTEngineCore.h"
#include "KTMultiLang.h"
#include "KTUtilsGui.h"
#include "SiteOptions.h"
#include "ui_DownloadListView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

// The row pictures: 0 at work, 1 waiting, 2 finished, 3 failed, 4 paused.
class TRowImageModel : public QIdentityProxyModel
{
public:
    // The order of the icons is a contract with the model: the number it gives under KImageRole is
    // used directly as the index into FImages.
    explicit TRowImageModel(QObject* parent) : QIdentityProxyModel(parent)
    {
        QStyle* style = QApplication::style();
        FImages[0] = style->standardIcon(QStyle::SP_ArrowDown);
        FImages[1] = style->standardIcon(QStyle::SP_BrowserReload);
        FImages[2] = style->standardIcon(QStyle::SP_DialogApplyButton);
        FImages[3] = style->standardIcon(QStyle::SP_MessageBoxCritical);
        FImages[4] = style->standardIcon(QStyle::SP_MediaPause);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == TDownloadListModel::KColTitle) {
            const int image = QIdentityProxyModel::data(index, TDownloadListModel::KImageRole).toInt();
            // A number outside 0 to 4 gives an empty icon instead of reading past the array.
            return image >= 0 && image < int(std::size(FImages)) ? FImages[image] : QIcon();
        }
        // Titles, paths and reasons come from outside: a tool tip would render
        // "<img src=...>" in them as a picture, so they are shown as text.
        if (role == Qt::ToolTipRole) {
            const QString tip = QIdentityProxyModel::data(index, role).toString();
            // An empty tip is returned as an invalid value, so that no tool tip appears at all.
            return tip.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QIcon FImages[5];
};

// The Status cell of a downloading row: a bar with the percentage, speed and time left on it.
class TStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws in two layers: first the ordinary item without its text, for background and selection,
    // then a progress bar on top. Other columns, and rows whose progress is negative, get the
    // standard painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A missing value would read as 0 and draw an empty bar, so the model has to report a
        // negative number for a row without progress.
        const int percent = index.data(TDownloadListModel::KProgressRole).toInt();
        if (index.column() != TDownloadListModel::KColStatus || percent < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The row's selection stays visible around the bar.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // The text goes onto the bar below; left here it would be painted twice.
        background.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = percent;
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        // In Qt 6 this flag alone makes the bar horizontal; without it the style would draw a
        // vertical one.
        bar.state = option.state | QStyle::State_Horizontal;
        bar.palette = option.palette;
        bar.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, view);
    }
};

// Puts a question through the engine and returns the button chosen. Without an engine it answers
// yes in the terms of the buttons offered: mrOk when mbOK is among them, otherwise mrYes. Callers
// must therefore compare with the result that matches their own buttons.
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
    FCookieOffer = std::make_unique<TCookieOffer>();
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
    // The title is what a person looks for: it takes the free width, the folder what is left.
    header->setSectionResizeMode(TDownloadListModel::KColTitle, QHeaderView::Stretch);
    header->resizeSection(TDownloadListModel::KColSaveLocation, 170);
    header->resizeSection(TDownloadListModel::KColLength, 60);
    header->resizeSection(TDownloadListModel::KColStatus, 200);
    ui->lvDL->setIconSize(QSize(16, 16));
    ui->lvDL->setItemDelegateForColumn(TDownloadListModel::KColStatus, new TStatusDelegate(ui->lvDL));
    // A new task comes into view.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        const int rows = FModel->rowCount();
        if (rows > FShownRows)
            ui->lvDL->scrollTo(ui->lvDL->model()->index(rows - 1, 0));
        FShownRows = rows;
    });

    connect(ui->lvDL->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmDownloadList::CheckAct);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmDownloadList::CheckAct);
    connect(ui->lvDL, &QAbstractItemView::doubleClicked, this, &TfrmDownloadList::actOpenFileExecute);
    connect(&session, &TDownloadSession::TaskStateChanged, this, &TfrmDownloadList::mdDownloaderStateChanged);

    if (TKTEngineCore* engine = GetEngine(); engine && engine->LanguageData())
        KTMultiLang->SetLanguageData(engine->LanguageData());
    KTMultiLang->Loaded();
    TranslateColumnTitles();
    if (TKTEngineCore* engine = GetEngine())
        connect(engine, &TKTEngineCore::LanguageChanged, this, &TfrmDownloadList::TranslateColumnTitles);
    CheckAct();
}

// The titles are passed in the order of the columns: title, folder, length, status.
void TfrmDownloadList::TranslateColumnTitles()
{
    FModel->SetColumnTitles({AppText(QStringLiteral("List.Title"), QStringLiteral("Title")),
                             AppText(QStringLiteral("List.SaveLocation"), QStringLiteral("Save Location")),
                             AppText(QStringLiteral("List.Length"), QStringLiteral("Length")),
                             AppText(QStringLiteral("List.Status"), QStringLiteral("Status"))});
}

// Defined here, where the Ui class is complete; the unique_ptr in the header could not delete a
// class that is only declared.
TfrmDownloadList::~TfrmDownloadList() = default;

// Finds or creates an action by object name, so the name has to match the one in the owner's form
// exactly. For an action that already exists the caption passed in is ignored. Only direct
// children of the owner are searched.
QAction* TfrmDownloadList::MakeAction(QObject* owner, const char* name, const QString& caption)
{
    // The main window's action list already holds them: menus and buttons share one action each.
    if (auto* existing = owner->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
        return existing;
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// With several rows selected this is the topmost one, not the one clicked last or the current one.
int TfrmDownloadList::SelectedRow() const
{
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> TfrmDownloadList::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : ui->lvDL->selectionModel()->selectedRows())
        rows.append(index.row());
    // Qt returns the rows in no promised order; actRemoveTaskExecute relies on ascending numbers
    // when it walks them backwards.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Makes one row both current and the sole selection. A row out of range, such as -1, clears the
// selection instead.
void TfrmDownloadList::SelectRow(int row)
{
    QAbstractItemModel* model = ui->lvDL->model();
    if (row < 0 || row >= model->rowCount()) {
        ui->lvDL->selectionModel()->clearSelection();
        return;
    }
    // The current row is moved as well, so that the arrow keys go on from here.
    ui->lvDL->setCurrentIndex(model->index(row, 0));
    ui->lvDL->selectionModel()->select(model->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmDownloadList::RefreshList()
{
    FModel->RefreshList();
    CheckAct();
}

// Derives all ten enabled states from the session and the selection in one place. Anything that
// changes either of them must end here, or menus and buttons show stale states.
void TfrmDownloadList::CheckAct()
{
    const TListActionState s = CheckListActions(FSession, SelectedRows());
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
    for (const int row : SelectedRows())
        FSession.PauseTask(row);
    UpdateTaskCountStatus();
}

void TfrmDownloadList::actResumeExecute()
{
    for (const int row : SelectedRows())
        FSession.ResumeTask(row);
    UpdateTaskCountStatus();
}

bool TfrmDownloadList::eventFilter(QObject* watched, QEvent* event)
{
    // Delete removes the selected tasks, after the question the command asks.
    if (watched == ui->lvDL && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (actRemoveTask->isEnabled())
            actRemoveTaskExecute();
        return true;
    }
    // Space would only select the current row again: here it pauses or resumes it.
    if (watched == ui->lvDL && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        const TListActionState s = CheckListActions(FSession, SelectedRows());
        // Pause is tested first, so a selection that allows both is paused by the first press.
        if (s.Pause)
            actPauseExecute();
        else if (s.Resume)
            actResumeExecute();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Compares the paths exactly as stored. When several tasks share a path the first one is found; -1
// means none.
int TfrmDownloadList::GetIdxBySavePath(const QString& aFileName) const
{
    for (int i = 0; i < FSession.TaskCount(); ++i) {
        if (SavePath(i) == aFileName)
            return i;
    }
    return -1;
}

// The row is not checked here; callers pass one that they have already found to exist.
QString TfrmDownloadList::SavePath(int row) const
{
    return FSession.TaskSong(row).Song.SavePath;
}

void TfrmDownloadList::UpdateTaskCountStatus()
{
    emit StatusInfoChanged(TaskCountStatusText(FSession));
    CheckAct();
}

void TfrmDownloadList::mdDownloaderStateChanged(int index, int state)
{
    // A failed task frees its slot for the next ready one.
    if (state == KFailed)
        FSession.Resume();
    UpdateTaskCountStatus();
    const TDownloadItem* task = FSession.Task(index);
    if (state == KFailed && task != nullptr && FCookieOffer && FCookieOffer->Wanted(task->FailTrouble())) {
        FCookieOffer->Made();
        // Not from inside the task's own signal: the dialog runs an event loop.
        QTimer::singleShot(0, this, &TfrmDownloadList::OfferCookies);
    }
}

void TfrmDownloadList::OfferCookies()
{
    const QString title =
        AppText(QStringLiteral("CookieOffer.Title"), QStringLiteral("The site asks for a check"));
    const QStringList browsers =
        BrowsersWithProfiles(QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"));
    if (browsers.isEmpty()) {
        QMessageBox::information(
            this, title,
            AppText(
                QStringLiteral("CookieOffer.NoBrowser"),
                QStringLiteral("The site wants to be sure that a person is watching. The extractor can use "
                               "the cookies of a browser in which you visited the site, but no browser "
                               "profile was found here. Once there is one, choose it in Options, Site.")));
        return;
    }
    bool ok = false;
    const QString browser = QInputDialog::getItem(
        this, title,
        AppText(
            QStringLiteral("CookieOffer.Text"),
            QStringLiteral("The site wants to be sure that a person is watching.<BR>"
                           "The extractor can use the cookies of a browser in which you visited the site,<BR>"
                           "for the songs the site guards only. The cookies stay in the browser;<BR>"
                           "this program neither copies, stores nor shows them.<BR><BR>"
                           "Use the cookies of:")),
        browsers, 0, false, &ok);
    if (ok)
        TCookieOffer::Accept(FSession, browser);
}

void TfrmDownloadList::actOpenFileExecute()
{
    const int row = SelectedRow();
    const TDownloadItem* item = FSession.Task(row);
    // Double-click also ends here, so on a task that is not finished it does nothing.
    if (item == nullptr || item->DownloadState() != KFinished)
        return;
    OpenOnDesktop(SavePath(row));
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
    // The slash is kept: "/music/a.mp3" gives "/music/", and a file in the root gives "/" rather
    // than an empty path.
    OpenOnDesktop(path.left(slash + 1));
}

void TfrmDownloadList::OpenOnDesktop(const QString& path)
{
    // Without a program to open it the user still learns where it is.
    const QString shown = QDir::toNativeSeparators(path);
    // The text is captured by value, so the message still has it if the handler runs after this
    // method has returned.
    OpenURL(this, QUrl::fromLocalFile(path).toString(), [shown] {
        if (TKTEngineCore* engine = GetEngine())
            engine->ShowMessageEx(QStringLiteral("MsgBox.CannotOpen"), {shown}, 0, TMsgDlgType::mtWarning,
                                  mbOK, 0, true);
    });
}

void TfrmDownloadList::actRestartExecute()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    for (const int row : rows) {
        // A selection may mix states; tasks that have not failed are passed over.
        if (FSession.Task(row)->DownloadState() == KFailed)
            FSession.Restart(row);
    }
    // Puts the selection back in case the restarts reset the model, which would have cleared it.
    SelectRows(rows);
}

void TfrmDownloadList::actRemoveTaskExecute()
{
    const QList<int> rows = SelectedRows();
    if (!rows.isEmpty()) {
        // One question for all: a running task among them is stopped only when the user agrees.
        const bool running = std::any_of(rows.begin(), rows.end(), [this](int row) {
            return FSession.Task(row)->DownloadState() == KDownloading;
        });
        if (running &&
            Ask(QStringLiteral("MsgBox.RemoveTask"), TMsgDlgType::mtInformation, mbYes | mbNo) != mrYes)
            return;
        // From the last, so that the rows before keep their numbers.
        for (auto row = rows.crbegin(); row != rows.crend(); ++row)
            FSession.RemoveTask(*row);
        CheckAct();
    }
    UpdateTaskCountStatus();
}

// Replaces the selection with the given rows, skipping those that no longer exist; an empty list
// clears it. Unlike SelectRow it leaves the current row alone.
void TfrmDownloadList::SelectRows(const QList<int>& rows)
{
    QItemSelection selection;
    QAbstractItemModel* model = ui->lvDL->model();
    // One cell per row is enough, because the Rows flag below widens it to the whole row.
    for (const int row : rows)
        if (row >= 0 && row < model->rowCount())
            selection.select(model->index(row, 0), model->index(row, 0));
    ui->lvDL->selectionModel()->select(selection,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Moves just the topmost selected task, which is then the only one selected. The check covers both
// no selection (-1) and a task already at the top (0).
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
    // With 3 tasks, row 2 is the last: 2 + 1 reaches the count and nothing moves.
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
    // The answer is compared with mrOk because the buttons are OK and Cancel; it is also what Ask
    // returns when there is no engine.
    if (Ask(QStringLiteral("MsgBox.RemoveAll"), TMsgDlgType::mtConfirmation, mbOK | mbCancel) == mrOk) {
        FSession.ClearAll();
        RefreshList();
        actClearAll->setEnabled(false);
    }
    // Runs after a refusal too, and its CheckAct has the last word on the states of all the
    // actions.
    UpdateTaskCountStatus();
}

#include "DownloadList.h"

#include "CommaText.h"
#include "DownloadItem.h"
#include "DownloadListFile.h"
#include "KTSharedFile.h"
#include "MultiDownloader.h"
#include "TaskOwner.h"
#include "YoutubeFLVGet.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <charconv>

namespace {

// The address a task is known by before it has been started.
QString FirstAddress(const TDownloadItem* item)
{
    // A started task's URL may by now be its media address, so the address kept at the first start
    // is the one to compare.
    return item->URLOrg().isEmpty() ? item->URL() : item->URLOrg();
}

// A file name from the list file is written to when the task runs: it must be
// an absolute path that cannot climb out of the folder it names.
bool IsAcceptableFileName(const QString& name)
{
    if (name.isEmpty())
        return true; // such a task fails when it runs and writes nothing
    // A null character would end the path early in system calls, so the file opened would not be
    // the one checked.
    if (!name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Whole parts are compared: "/music/../x" is refused, while "/music/a..b" passes because its
    // dots are only part of a name.
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QLatin1String("..")) && !parts.contains(QLatin1String("."));
}

void AppendNumber(QString& text, int number)
{
    // The longest int, -2147483648, takes 11 characters, so the conversion always fits. No
    // terminator is written, which is why the text is taken by length.
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(QLatin1StringView(digits, end - digits));
}

} // namespace

TDownloadList::TDownloadList(TMultiDownloader* aParent) : FParent(aParent) {}

TDownloadList::~TDownloadList()
{
    ClearAll();
}

// True means the list now owns the task and will delete it. On false the task is left untouched
// and still belongs to the caller.
bool TDownloadList::Append(TDownloadItem* aItem)
{
    if (aItem == nullptr || IndexOf(aItem) >= 0)
        return false;
    for (const TLine& line : FItemList) {
        const TDownloadItem* other = line.Item;
        // A finished task does not block its address from being fetched again, but its file name
        // stays taken by the check below.
        if (other->DownloadState() != KFinished && FirstAddress(other) == aItem->URL())
            return false;
        // Exact: on this file system "Love" and "LOVE" are two files.
        if (other->FileName() == aItem->FileName())
            return false;
    }
    AddLine(aItem);
    return true;
}

void TDownloadList::AddLine(TDownloadItem* aItem)
{
    Connect(aItem);
    FItemList.push_back({aItem->URL().trimmed(), aItem});
    FKnownFiles.insert(aItem->Settings().FileName);
}

void TDownloadList::Connect(TDownloadItem* aItem)
{
    aItem->OnProgress = [this](QObject* sender, const QString&, qint64 total, qint64 readed) {
        ItemProgress(static_cast<TDownloadItem*>(sender), total, readed);
    };
    aItem->OnDoneFile = [this](QObject* sender, const QString&, const QString& fileName, qint64 size) {
        ItemDoneFile(static_cast<TDownloadItem*>(sender), fileName, size);
    };
    aItem->OnDoneString = [this](QObject* sender, const QString&, const QString& result) {
        ItemDoneString(static_cast<TDownloadItem*>(sender), result);
    };
    aItem->OnStateChanged = [this](QObject* sender, const QString&, EDownloadState state) {
        ItemStateChanged(static_cast<TDownloadItem*>(sender), state);
    };
    // These two handlers are copied as they are now: setting them on the list later does not reach
    // tasks already connected. With an error handler set, a failed fetch ends in that call and the
    // task does not go to KFailed by itself.
    aItem->OnError = OnErrorEvent;
    aItem->OnRedirectEvent = OnRedirectEvent;
    if (FParent != nullptr) {
        aItem->SetOnLog(FParent->OnLog);
        aItem->SetOnBeforeFlvGet(FParent->OnBeforeFlvGet);
    }
}

void TDownloadList::Remove(TDownloadItem* aItem)
{
    // A task that is not in the list gives -1, which RemoveByIndex ignores; it is not deleted
    // then.
    RemoveByIndex(IndexOf(aItem));
}

void TDownloadList::RemoveByIndex(int aIndex)
{
    if (aIndex < 0 || aIndex >= ItemCount())
        return;
    TDownloadItem* item = FItemList[size_t(aIndex)].Item;
    // The line goes before the task, so nothing that runs during the task's destruction can find a
    // pointer to it here.
    FItemList.erase(FItemList.begin() + aIndex);
    delete item;
}

// The pointer is compared and not followed, so asking about a task that is already gone does no
// harm.
int TDownloadList::IndexOf(const TDownloadItem* aItem) const
{
    for (size_t i = 0; i < FItemList.size(); ++i) {
        if (FItemList[i].Item == aItem)
            return int(i);
    }
    return -1;
}

TDownloadItem* TDownloadList::GetItem(int aIndex) const
{
    return aIndex < 0 || aIndex >= ItemCount() ? nullptr : FItemList[size_t(aIndex)].Item;
}

QString TDownloadList::GetKey(int aIndex) const
{
    return aIndex < 0 || aIndex >= ItemCount() ? QString() : FItemList[size_t(aIndex)].Key;
}

// Compares the present address, which becomes the media address once a redirect has been resolved.
// GetIndexByORGURL is the lookup that survives this.
int TDownloadList::GetIndexByURL(const QString& aURL, bool aIncludeFinished) const
{
    for (size_t i = 0; i < FItemList.size(); ++i) {
        const TDownloadItem* item = FItemList[i].Item;
        if ((aIncludeFinished || item->DownloadState() != KFinished) && item->URL() == aURL)
            return int(i);
    }
    return -1;
}

// A task that was never started has an empty first address and is not found by its URL here.
int TDownloadList::GetIndexByORGURL(const QString& aURL, bool aIncludeFinished) const
{
    for (size_t i = 0; i < FItemList.size(); ++i) {
        const TDownloadItem* item = FItemList[i].Item;
        if ((aIncludeFinished || item->DownloadState() != KFinished) && item->URLOrg() == aURL)
            return int(i);
    }
    return -1;
}

bool TDownloadList::IsSaveFileNameExists(const QString& aFileName) const
{
    for (const TLine& line : FItemList) {
        if (line.Item->FileName() == aFileName)
            return true;
    }
    return false;
}

int TDownloadList::GetIdleIndex() const
{
    int active = 0;
    for (size_t i = 0; i < FItemList.size(); ++i) {
        // Checked before each task is looked at. With a limit of 2 and the states connecting,
        // finished, connecting, ready, the count reaches 2 at the third task and the fourth is not
        // offered.
        if (active >= FMaxTasks)
            return -1;
        const EDownloadState state = FItemList[i].Item->DownloadState();
        if (state == KReady)
            return int(i);
        // Whatever is neither waiting nor ended nor paused takes a place, a task still resolving
        // its address included.
        if (state != KFinished && state != KFailed && state != KPaused)
            ++active;
    }
    return -1;
}

void TDownloadList::ClearAll()
{
    // Taken out first, so that nothing reaches a half-emptied list.
    std::vector<TLine> lines;
    lines.swap(FItemList);
    // Last made, first freed: the allocator takes a loaded list back in large pieces.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        delete line->Item;
}

void TDownloadList::ClearCompleted()
{
    // Backwards, because each removal moves the later lines down by one; going forwards would skip
    // the line after a removed one.
    for (int i = ItemCount() - 1; i >= 0; --i) {
        if (FItemList[size_t(i)].Item->DownloadState() == KFinished)
            RemoveByIndex(i);
    }
}

// This includes tasks that are running: deleting them stops their workers without state events.
void TDownloadList::ClearInCompleted()
{
    for (int i = ItemCount() - 1; i >= 0; --i) {
        if (FItemList[size_t(i)].Item->DownloadState() != KFinished)
            RemoveByIndex(i);
    }
}

void TDownloadList::Exchange(int aIndexA, int aIndexB)
{
    if (aIndexA < 0 || aIndexB < 0 || aIndexA >= ItemCount() || aIndexB >= ItemCount())
        return;
    // Key and task move together, so a key keeps naming its own task.
    std::swap(FItemList[size_t(aIndexA)], FItemList[size_t(aIndexB)]);
}

void TDownloadList::MoveUp(int aIndex)
{
    if (aIndex - 1 >= 0)
        Exchange(aIndex, aIndex - 1);
}

void TDownloadList::MoveDown(int aIndex)
{
    // An index of -1 gets past this test, and Exchange then refuses it.
    if (aIndex + 1 < ItemCount())
        Exchange(aIndex, aIndex + 1);
}

void TDownloadList::ItemProgress(TDownloadItem* aItem, qint64 aTotalSize, qint64 aReaded)
{
    const int index = IndexOf(aItem);
    if (index < 0)
        return;
    // Multiplied before dividing: 150 of 200 bytes gives 75. Clamping keeps a count beyond the
    // total at 100, and an unknown total leaves the last percentage standing.
    if (aTotalSize > 0)
        aItem->SetProgressPercent(int(std::clamp<qint64>(aReaded, 0, aTotalSize) * 100 / aTotalSize));
    // While a redirect is pending, the bytes belong to the page that leads to the media, so
    // listeners are not told of them.
    if (!aItem->RedirectOptions().YesINeedRedirect && OnProgress)
        OnProgress(this, index, aTotalSize, aReaded);
}

// Arrives before the task's change to KFinished, so a handler still sees it unfinished. A file is
// reported with an empty result text, a text with an empty file name.
void TDownloadList::ItemDoneFile(TDownloadItem* aItem, const QString& aFileName, qint64 aFileSize)
{
    const int index = IndexOf(aItem);
    if (index >= 0 && aFileSize > 0 && OnFinishedEvent)
        OnFinishedEvent(this, index, aFileName, QString(), aFileSize);
}

void TDownloadList::ItemDoneString(TDownloadItem* aItem, const QString& aResult)
{
    const int index = IndexOf(aItem);
    if (index >= 0 && OnFinishedEvent)
        OnFinishedEvent(this, index, QString(), aResult, aResult.size());
}

void TDownloadList::ItemStateChanged(TDownloadItem* aItem, EDownloadState aState)
{
    const int index = IndexOf(aItem);
    if (index >= 0 && OnStateChanged)
        OnStateChanged(this, index, aState);
    // The task is not touched after the event above, since its handler may have removed it.
    if (aState == KFinished && FParent != nullptr)
        FParent->Resume();
}

bool TDownloadList::SaveToFile(const QString& aFileName) const
{
    // Written into what the file already holds: sections of an earlier, longer
    // list stay, and reading stops at "ItemCount" anyway. Another instance
    // may be writing the same file: the lock keeps the two from crossing.
    TKTSharedFile shared(aFileName);
    shared.Lock();
    return SaveLocked(shared.Target());
}

bool TDownloadList::SaveLocked(const QString& target) const
{
    TDownloadListFile file;
    file.Load(target);
    // Another window's tasks (any this list never held) are written back as
    // they stand, after this list's own: one window never drops another's.
    const std::vector<const TDownloadListFile::TSection*> others = OthersTasks(file);
    const int own = ItemCount();
    const QString count = QString::number(own + int(others.size()));
    const QString owner = ThisProcessTaskOwner();
    // The lines point into the task and into this text, reused from task to task.
    QString made;
    std::vector<QString> kept;
    return file.SaveList(target, {{u"ItemCount", count}}, own + int(others.size()),
                         [&](int i, TDownloadListFile::TLines& lines) {
                             if (i >= own) {
                                 OthersLines(*others[size_t(i - own)], kept, lines);
                                 return;
                             }
                             PrefetchAhead(size_t(i));
                             const TDownloadItem* item = FItemList[size_t(i)].Item;
                             const TRedirOptions& org = item->OrgRedirectOptions();
                             made.truncate(0);
                             AppendCommaText(made, item->Comment().Lines());
                             const qsizetype state = made.size();
                             AppendNumber(made, int(item->DownloadState()));
                             const qsizetype redirect = made.size();
                             made.append(org.YesINeedRedirect ? u'1' : u'0');
                             const qsizetype theme = made.size();
                             AppendNumber(made, int(org.RedirectTheme));
                             const QStringView text(made);
                             lines.emplace_back(u"URL", FItemList[size_t(i)].Key);
                             lines.emplace_back(u"FileName", item->Settings().FileName);
                             lines.emplace_back(u"Caption", item->Caption());
                             lines.emplace_back(u"Comment", text.first(state));
                             lines.emplace_back(u"State", text.sliced(state, redirect - state));
                             lines.emplace_back(u"INeedRedirect", text.sliced(redirect, 1));
                             lines.emplace_back(u"RedirectTheme", text.sliced(theme));
                             lines.emplace_back(u"RedirectURL", org.RedirectURL);
                             lines.emplace_back(u"Owner", owner);
                         });
}

std::vector<const TDownloadListFile::TSection*>
TDownloadList::OthersTasks(const TDownloadListFile& file) const
{
    std::vector<const TDownloadListFile::TSection*> others;
    const int count = file.ReadInteger(QStringLiteral("Global"), QStringLiteral("ItemCount"), 0);
    for (const auto& [number, section] : file.TaskSections(count)) {
        // What this program wrote and holds no more was removed here.
        if (!FKnownFiles.contains(TDownloadListFile::Read(section, u"FileName")) &&
            TDownloadListFile::Read(section, u"Owner") != ThisProcessTaskOwner())
            others.push_back(section);
    }
    return others;
}

void TDownloadList::OthersLines(const TDownloadListFile::TSection& section, std::vector<QString>& kept,
                                TDownloadListFile::TLines& lines)
{
    // Every line a task of this list writes is given, empty where the other's
    // task had none, so that nothing of the section written over stays.
    static const QStringView kKeys[] = {u"URL",           u"FileName",    u"Caption",
                                        u"Comment",       u"State",       u"INeedRedirect",
                                        u"RedirectTheme", u"RedirectURL", u"Owner"};
    kept.clear();
    kept.reserve(section.Entries.size() * 2 + std::size(kKeys));
    for (const auto& [key, value] : section.Entries) {
        kept.push_back(QString::fromUtf8(key));
        kept.push_back(QString::fromUtf8(value));
    }
    QSet<QString> seen;
    for (size_t k = 0; k + 1 < kept.size(); k += 2) {
        const QString folded = kept[k].toCaseFolded();
        if (seen.contains(folded))
            continue; // the first of duplicate keys is the one read
        seen.insert(folded);
        lines.emplace_back(kept[k], kept[k + 1]);
    }
    for (const QStringView key : kKeys) {
        if (!seen.contains(key.toString().toCaseFolded()))
            lines.emplace_back(key, QStringView());
    }
}

void TDownloadList::PrefetchAhead(size_t index) const
{
    const auto has = [this](size_t i) { return i < FItemList.size(); };
    // A prefetch is a hint that cannot fault and changes no result; the first few tasks are simply
    // written without it.
    const auto fetch = [](const void* p) { __builtin_prefetch(p); };
    // The tasks lie scattered over the heap, and a long list's do not stay in
    // the cache: without this, writing each string would first wait on memory.
    // Three steps, each reading only what the one before has brought in.
    if (has(index + 12)) {
        // Task 12 is fetched here when task 0 is written, its strings at task 6 and its comment
        // texts at task 9. Changing one distance must keep this order, or a step waits on memory
        // itself.
        const TDownloadItem* item = FItemList[index + 12].Item;
        fetch(&item->Settings().FileName);
        fetch(&item->Caption());
        fetch(&item->Comment());
        fetch(&item->OrgRedirectOptions());
    }
    if (has(index + 6)) {
        const TLine& line = FItemList[index + 6];
        fetch(line.Key.constData());
        fetch(line.Item->Settings().FileName.constData());
        fetch(line.Item->Caption().constData());
        const QStringList& comment = line.Item->Comment().Lines();
        const char* begin = reinterpret_cast<const char*>(comment.constData());
        const char* end = reinterpret_cast<const char*>(comment.constData() + comment.size());
        for (const char* p = begin; p < end; p += 64)
            fetch(p);
    }
    if (has(index + 3)) {
        for (const QString& text : FItemList[index + 3].Item->Comment().Lines())
            fetch(text.constData());
    }
}

bool TDownloadList::LoadFromFile(const QString& aFileName)
{
    // Under the writers' lock: tasks taken over from a window that ended are
    // marked as this one's before another window starting now can take them too.
    if (!QFileInfo::exists(aFileName))
        return true; // no list yet: nothing to load or to take over
    TKTSharedFile shared(aFileName);
    shared.Lock();
    TDownloadListFile file;
    if (!file.Load(shared.Target()))
        return false;
    bool adopted = false;
    QHash<QString, bool> liveOwners;
    const int count = file.ReadInteger(QStringLiteral("Global"), QStringLiteral("ItemCount"), 0);
    // Only sections that exist can hold a task, so an absurd count costs nothing.
    const auto tasks = file.TaskSections(count);
    // Append's refusal rules, kept in sets so that a long list loads in linear time.
    QSet<QString> names;
    QSet<QString> addresses;
    names.reserve(qsizetype(FItemList.size() + tasks.size()));
    addresses.reserve(qsizetype(FItemList.size() + tasks.size()));
    FItemList.reserve(FItemList.size() + tasks.size());
    for (const TLine& line : FItemList) {
        names.insert(line.Item->FileName());
        if (line.Item->DownloadState() != KFinished)
            addresses.insert(FirstAddress(line.Item));
    }
    for (const auto& [number, section] : tasks) {
        const QString url = TDownloadListFile::Read(section, u"URL");
        const QString fileName = TDownloadListFile::Read(section, u"FileName");
        // Another window that runs works on it: it stays that window's, and
        // this list's writes keep it in the file.
        const QString owner = TDownloadListFile::Read(section, u"Owner");
        // Asked once per owner: a long list has few.
        auto live = liveOwners.constFind(owner);
        if (live == liveOwners.cend())
            live = liveOwners.insert(owner, IsOtherLiveTaskOwner(owner));
        if (*live)
            continue;
        // Taken or refused, it is this list's to write or to drop from now on.
        FKnownFiles.insert(fileName);
        const int state = TDownloadListFile::ReadInteger(section, u"State", 1);
        const bool finished = state == KFinished;
        if (url.trimmed().isEmpty() || !IsAcceptableFileName(fileName))
            continue;
        if (names.contains(fileName) || addresses.contains(url))
            continue; // the list holds it already
        const QByteArrayView commaText = TDownloadListFile::View(section, u"Comment");
        TNameValueList comment(FromCommaText(QUtf8StringView(commaText.data(), commaText.size())));
        if (AcceptLoadedTask && !AcceptLoadedTask(fileName, comment))
            continue;
        names.insert(fileName);
        if (!finished)
            addresses.insert(url);
        auto* item = new TDownloadItem();
        item->SetURL(url);
        item->SetFileName(fileName);
        item->SetCaption(TDownloadListFile::Read(section, u"Caption"));
        item->Comment() = std::move(comment);
        if (finished) {
            item->LoadState(KFinished);
            item->SetProgressPercent(100);
        } else if (state == KPaused) {
            item->LoadState(KPaused);
        }
        if (FParent != nullptr)
            item->SetYoutubeVideoFmt(FParent->YouTubeVideoFmt());
        TRedirOptions options;
        options.YesINeedRedirect = TDownloadListFile::ReadInteger(section, u"INeedRedirect", 0) != 0;
        const int theme = TDownloadListFile::ReadInteger(section, u"RedirectTheme", KYouTube);
        options.RedirectTheme = theme >= KDirect && theme <= KExtractor ? ERedirectTheme(theme) : KYouTube;
        options.RedirectURL = TDownloadListFile::Read(section, u"RedirectURL");
        item->SetRedirectOptions(options);
        item->SetOrgRedirectOptions(options);
        AddLine(item);
        adopted = adopted || (!owner.isEmpty() && owner != ThisProcessTaskOwner());
    }
    if (adopted)
        SaveLocked(shared.Target()); // a failure here is the next write's to report
    return true;
}

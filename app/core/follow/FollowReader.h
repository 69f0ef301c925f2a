// TFollowReader: reads a followed list's entries through the external
// extractor, the whole list in one run, without blocking the thread it lives
// on. Each entry is named as the result page names it (the site's id where
// the address is the site's watch page, else the address), so that the
// archive and the task list know it by the same key.
#pragma once

#include "FollowedLists.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TExtractorProcess;

struct TFollowRead
{
    bool Ok = false;
    QString Why; // when not Ok
    QString Title;
    QList<TFollowedEntry> Entries;
};

// A reading merged into the stored list, under the store's lock. Stored is
// false when the store could not be written (its Error says why); Found is
// false when the list was unfollowed while it was read.
struct TFollowMerge
{
    bool Stored = false;
    bool Found = false;
    TFollowChanges Changes;
    TFollowedList List; // as stored after the merge
};

// savedElsewhere: the path an entry was saved to outside the list's own record, or empty.
TFollowMerge
MergeFollowRead(TFollowedLists& store, const QString& address, const TFollowRead& read,
                const std::function<QString(const TFollowedList&, const TFollowedEntry&)>& savedElsewhere);

class TFollowReader : public QObject
{
    Q_OBJECT
public:
    explicit TFollowReader(QObject* parent = nullptr);
    ~TFollowReader() override;

    // A read in progress is dropped first.
    void Start(const QString& address);
    bool Busy() const;

    // Called once per read that was not dropped.
    std::function<void(const TFollowRead&)> OnFinished;

    // The entries of an extractor's list answer; false, with why, when it is none.
    static bool ParseAnswer(const QByteArray& json, const QString& address, TFollowRead& read);

private:
    std::unique_ptr<TExtractorProcess> FExtractor;
};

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

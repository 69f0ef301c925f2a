// TKTDesktopOpener: the program's hand-over of files and web addresses to
// the desktop's opener, which answers with its exit code. Qt's own launch
// only learns whether the opener started, so a desktop without a program
// for the file or address went unnoticed.
#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>

class TKTDesktopOpener : public QObject
{
    Q_OBJECT
public:
    // Takes over file, http and https addresses when the desktop has an opener
    // (done once as the application starts; again only if there was none).
    static void Install();
    // Calls onFailure if the opener, asked for url next, cannot open it.
    static void ExpectFailure(const QUrl& url, std::function<void()> onFailure);
    // Forgets what ExpectFailure left when somebody else took the address.
    static void Forget(const QUrl& url);

public slots:
    void Open(const QUrl& url);

private:
    explicit TKTDesktopOpener(const QString& opener, QObject* parent);
    static TKTDesktopOpener* FInstance;
    static QHash<QUrl, std::function<void()>>& Pending();

    QString FOpener;
};

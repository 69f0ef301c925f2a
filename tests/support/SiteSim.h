// Starts tunewell-sitesim from the program folder of the build (TW_BIN_DIR)
// on a free loopback port, waits until it listens, and stops it again.
// Generated audio is cached below the build folder and shared by all tests.
#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

class TSiteSim
{
public:
    struct TSong
    {
        QString Id;
        QString Title;
        QString Artist;
        int Seconds = 0;
        QString Extension; // "m4a" (AAC in MP4) or "webm" (Opus in WebM)
        QString Token;
        QString Genre;
        bool Large = false;
    };

    // The host and port the demo site's profile (oem.const.dat) points at.
    static QString DemoHost() { return QStringLiteral("127.0.0.1:47800"); }
    // The shipped const.dat and the demo site's profile of the build's program
    // folder (TW_BIN_DIR), as they are; empty when missing.
    static QString ShippedConstants();
    static QString DemoProfile();
    static QString Executable();
    // The site's catalogue, read from the executable itself.
    static QList<TSong> Catalogue();

    TSiteSim() = default;
    ~TSiteSim();
    TSiteSim(const TSiteSim&) = delete;
    TSiteSim& operator=(const TSiteSim&) = delete;

    // Before Start: the site logs every request (--log-requests) into this file.
    void SetRequestLog(const QString& path) { m_requestLog = path; }
    // False, with ErrorString, when the site does not come up within a few seconds.
    bool Start(const QStringList& extraArgs = {});
    void Stop();
    QString ErrorString() const { return m_error; }

    int Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // "http://127.0.0.1:PORT" (https when started with a certificate) + pathAndQuery.
    QString Url(const QString& pathAndQuery = QString()) const;
    // An address or setting written for the demo port, moved to this site's port.
    QString Rebase(const QString& text) const;
    // A build's program folder pointed at this site: the shipped const.dat as
    // it is and the demo profile moved to this port beside it. False when the
    // build has no such files or they cannot be written.
    bool WriteProgramConstants(const QString& programDir) const;
    // The answer to a GET of pathAndQuery (the site's admin switches and
    // counters, /admin/media and /admin/stats), waited for in a local event loop.
    QString Get(const QString& pathAndQuery) const;
    // One counter of /admin/stats.
    qint64 Stat(const QString& name) const;

private:
    QProcess m_process;
    int m_port = 0;
    bool m_tls = false;
    QString m_requestLog;
    QString m_error;
};

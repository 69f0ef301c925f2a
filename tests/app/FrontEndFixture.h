// A program folder and settings for the download front end's tests: the
// shipped const.dat moved to the test's own site, the settings store on it,
// and the catalogue songs the tests pick from.
#pragma once

#include "HermeticEnv.h"
#include "KTEngineCore.h"
#include "SiteSim.h"
#include "uMDDef.h"

#include <QString>

class TFrontEndFixture
{
public:
    // Starts the site, writes the program folder and opens the settings store.
    // False with ErrorString when something is missing. siteArgs go to the site.
    bool Start(const QStringList& siteArgs = {});
    // Frees the settings store; the site stops with the fixture.
    void Stop();
    QString ErrorString() const { return m_error; }

    HermeticEnv& Env() { return m_env; }
    TSiteSim& Site() { return m_site; }
    QString MusicDir() const { return m_env.Root() + QLatin1String("/music"); }

    // The shortest ordinary songs of the catalogue, shortest first.
    QList<TSiteSim::TSong> ShortSongs() const;
    // A song as the result page hands it to the download side.
    static TUrlInfo Link(const TSiteSim::TSong& song, int pid);
    // Copies a folder with everything below it (the window's pages and pictures).
    static bool CopyTree(const QString& from, const QString& to);
    // The window's pages, pictures, languages and skins from the build into the program folder.
    bool CopyWindowFiles();

private:
    HermeticEnv m_env;
    TSiteSim m_site;
    QString m_error;
    bool m_settings = false;
};

// Answers message boxes as a person would and remembers what was asked.
class TAnsweringEngine : public TKTEngineCore
{
public:
    int Answer = mrOk;
    QStringList Asked;

protected:
    int RunMessageDialog(const QString& text, const QString&, TMsgDlgType, TMsgDlgButtons, bool,
                         bool& showAgainTicked) override
    {
        showAgainTicked = false;
        Asked.append(text);
        return Answer;
    }
};

// Every declared setting's default, read from a store that holds nothing, is
// the value the program has always used for it: a change of a default in its
// declaration shows here, and so does a reader that stops using it.
#include "AppSettingKeys.h"
#include "CoverFetch.h"
#include "ExtractorProcess.h"
#include "ExtractorStatusModel.h"
#include "FetchSettingKeys.h"
#include "HermeticEnv.h"
#include "KTSettingKeys.h"
#include "KTSettings.h"
#include "Loudness.h"
#include "OptionsModel.h"
#include "TempFolder.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct TDefaultCase
{
    // The name setting.dat has always used, and the declared key's own.
    QLatin1String Name;
    QLatin1String Declared;
    // The key's value through the typed read, and through the program's own
    // reader where it has one beyond that read.
    std::function<QVariant(TKTSettings&)> Read;
    std::function<QVariant()> Program;
    QVariant Before;
};

template <typename T>
TDefaultCase Case(const char* name, const TSettingKey<T>& key, QVariant before,
                  std::function<QVariant()> program = {})
{
    return {QLatin1String(name), key.Name,
            [&key](TKTSettings& settings) { return QVariant::fromValue(settings.GetSetting(key)); },
            std::move(program), std::move(before)};
}

const QList<TDefaultCase>& Cases()
{
    static const QList<TDefaultCase> cases{
        Case("Settings.ResumeDownloads", AppKey::ResumeDownloads, true,
             [] { return QVariant(ResumeDownloadsEnabled()); }),
        Case("Settings.ArchiveEnabled", AppKey::ArchiveEnabled, false),
        Case("Settings.Notifications", AppKey::Notifications, true),
        Case("Settings.CoverArt", AppKey::CoverArt, true,
             [] { return QVariant(TCoverFetch::CoverArtEnabled()); }),
        Case("Settings.CoverSquare", AppKey::CoverSquare, true,
             [] { return QVariant(TCoverFetch::CoverSquare()); }),
        Case("Settings.Loudness", AppKey::Loudness, QStringLiteral("tag"),
             [] { return QVariant(LoudnessModeName(LoudnessSetting())); }),
        Case("Settings.WholeTitles", AppKey::WholeTitles, false,
             [] { return QVariant(WholeTitlesSetting()); }),
        Case("Settings.BatchPlaylist", AppKey::BatchPlaylist, true,
             [] { return QVariant(BatchPlaylistSetting()); }),
        Case("Settings.FollowDaily", AppKey::FollowDaily, true),
        // The command-line tool's limit when nothing is configured.
        Case("Settings.MaxTasks", AppKey::MaxTasks, 5),
        Case("Extractor.WeeklyCheck", AppKey::ExtractorWeeklyCheck, true,
             [] { return QVariant(TExtractorStatusModel::WeeklyCheckOn()); }),
        Case("Extractor.TimeLimit", FetchKey::ExtractorTimeLimit, 60,
             [] { return QVariant(TExtractorProcess::ConfiguredTimeLimit()); }),
        Case("Extractor.Parallel", FetchKey::ExtractorParallel, 2,
             [] { return QVariant(TExtractorProcess::ConfiguredParallel()); }),
        Case("Path.Languages", KTKey::PathLanguages, QStringLiteral("lang")),
        Case("Path.Skins", KTKey::PathSkins, QStringLiteral("skins")),
    };
    return cases;
}

} // namespace

class TestSettingDefaults : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<HermeticEnv>();
        // Only what the store needs to find its folder: no option is shipped.
        HermeticEnv::WriteFile(m_env->ProgramDir() + QStringLiteral("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\nApp.Name=Tunewell\n");
        InitSettings(QString(), m_env->ProgramDir());
    }
    void cleanup()
    {
        FreeSettings();
        m_env.reset();
    }

    void defaultsFromAnEmptyStore_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < Cases().size(); ++i)
            QTest::newRow(Cases().at(i).Name.data()) << i;
    }
    void defaultsFromAnEmptyStore()
    {
        QFETCH(int, index);
        const TDefaultCase& c = Cases().at(index);
        TKTSettings* settings = GetSettings();
        QCOMPARE(QString(c.Declared), QString(c.Name));
        QVERIFY(!settings->GetSettingExists(c.Name));
        QCOMPARE(c.Read(*settings), c.Before);
        if (c.Program)
            QCOMPARE(c.Program(), c.Before);
    }

    // A value the user stored blank reads as the default everywhere: before,
    // the cover fetch took a blank "Settings.CoverArt" as on and the options
    // dialog as off.
    void blankValuesAreTheDefault_data() { defaultsFromAnEmptyStore_data(); }
    void blankValuesAreTheDefault()
    {
        QFETCH(int, index);
        const TDefaultCase& c = Cases().at(index);
        TKTSettings* settings = GetSettings();
        settings->SetSettingstring(c.Name, QStringLiteral("x"));
        settings->SetSettingstring(c.Name, QString());
        QVERIFY(settings->GetSettingExists(c.Name));
        QCOMPARE(c.Read(*settings), c.Before);
        if (c.Program)
            QCOMPARE(c.Program(), c.Before);
    }

private:
    std::unique_ptr<HermeticEnv> m_env;
};

QTEST_GUILESS_MAIN(TestSettingDefaults)
#include "tst_SettingDefaults.moc"

// A list's page downloaded at once, from an extractor's list answer to the
// requests the session gets: each song named as the song it is, numbered n/N
// in the list's order with the list's name as album while numbering is on,
// and listed in the playlist as "Artist - Title".
#include "BatchDownloadModel.h"
#include "ExtractorAnswer.h"
#include "ExtractorPages.h"
#include "HermeticEnv.h"
#include "KTSettings.h"
#include "KTStrings.h"
#include "PrepareDownloadModel.h"

#include <QtTest>

class TestBatchDownloadModel : public QObject
{
    Q_OBJECT

    HermeticEnv m_env;
    TNameValueList m_list;

private slots:
    void initTestCase()
    {
        HermeticEnv::WriteFile(m_env.ProgramDir() + QLatin1String("/const.dat"),
                               "[setting]\nApp.ConfigPath=Tw\n");
        InitSettings(QString(), m_env.ProgramDir());
        const QByteArray answer =
            HermeticEnv::ReadFile(qEnvironmentVariable("TW_SOURCE_DIR") +
                                  QStringLiteral("/tests/app/forms/fixtures/list-answer.json"));
        TExtractorList extracted;
        QString why;
        QVERIFY2(ParseExtractorList(answer, QStringLiteral("https://www.youtube.com/playlist?list=PLmix"),
                                    extracted, why),
                 qPrintable(why));
        m_list.SetValue(QStringLiteral("Page"), QStringLiteral("1"));
        AppendExtractorEntries(extracted, 1, QString(), m_list);
    }
    void cleanupTestCase() { FreeSettings(); }

    void songs_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("entry");

        QTest::newRow("catalogue fields") << 0 << "Luis Fonsi, Daddy Yankee"
                                          << "Despacito"
                                          << "VIDA"
                                          << "2019" << 4 << "Luis Fonsi, Daddy Yankee - Despacito";
        QTest::newRow("title read") << 1 << "Mark Ronson ft. Bruno Mars"
                                    << "Uptown Funk"
                                    << ""
                                    << "" << 5 << "Mark Ronson ft. Bruno Mars - Uptown Funk";
        QTest::newRow("topic channel") << 2 << "The Weeknd"
                                       << "Blinding Lights"
                                       << ""
                                       << "" << 6 << "The Weeknd - Blinding Lights";
        // No number of its own: counted from the page's first row.
        QTest::newRow("version kept whole") << 3 << ""
                                            << "Wonderwall - Live at Knebworth"
                                            << ""
                                            << "" << 4 << "Wonderwall - Live at Knebworth";
    }
    void songs()
    {
        QFETCH(int, row);
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, album);
        QFETCH(QString, year);
        QFETCH(int, track);
        QFETCH(QString, entry);
        const QList<TUrlInfo> songs =
            SongsOfResultList(m_list, QStringLiteral("https://www.youtube.com/playlist?list=PLmix"));
        QCOMPARE(songs.size(), 4);
        const TUrlInfo& song = songs.at(row);
        QCOMPARE(song.Artist, artist);
        QCOMPARE(DecodeSongTitle(song.Title), title);
        QCOMPARE(song.Album, album);
        QCOMPARE(song.Year, year);
        QCOMPARE(song.Track, track);

        TBatchDownloadModel model;
        model.Load();
        model.SetSaveTo(m_env.Root());
        model.SetSongs(songs);
        QVERIFY(!model.IsList());
        QVERIFY(!model.TrackNumbers());
        model.SetTrackNumbers(true); // a search's page is never numbered
        QCOMPARE(model.Request(song).Track, 0);
        QCOMPARE(model.Request(song).Album, album);

        QCOMPARE(ListTitleOf(m_list), QStringLiteral("Summer Mix 2019"));
        QCOMPARE(ListLengthOf(m_list), 12);
        model.SetList(ListTitleOf(m_list), ListLengthOf(m_list));
        QVERIFY(model.TrackNumbers());
        const TSongRequest numbered = model.Request(song);
        QCOMPARE(numbered.Track, track);
        QCOMPARE(numbered.TrackCount, 12);
        QCOMPARE(numbered.Album, QStringLiteral("Summer Mix 2019"));
        QCOMPARE(numbered.Artist, artist);
        QCOMPARE(numbered.Year, year);

        model.SetTrackNumbers(false);
        const TSongRequest plain = model.Request(song);
        QCOMPARE(plain.Track, 0);
        QCOMPARE(plain.TrackCount, 0);
        QCOMPARE(plain.Album, album);

        QCOMPARE(model.PlaylistName(song), entry);
    }
};

QTEST_GUILESS_MAIN(TestBatchDownloadModel)
#include "tst_BatchDownloadModel.moc"

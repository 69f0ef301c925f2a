// The "Download MP3" dialog against a real site: it opens at once, then the
// video's cover appears beside the fields and the source's sound under the
// bit rate, the notice following the chosen rate; a song without a
// thumbnail still gets its notice.
#include "AppSettingKeys.h"
#include "FrontEndFixture.h"
#include "GuiHost.h"
#include "KTSettings.h"
#include "PrepareDownloadDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

class TestPrepareDownloadCover : public QObject
{
    Q_OBJECT

    TFrontEndFixture m_fixture;

    // Gives the first m4a song, or null if there is none. The list is static because the caller
    // keeps a pointer into it after the call returns.
    const TSiteSim::TSong* AacSong() const
    {
        static QList<TSiteSim::TSong> songs = m_fixture.ShortSongs();
        for (const TSiteSim::TSong& song : songs)
            if (song.Extension == QLatin1String("m4a"))
                return &song;
        return nullptr;
    }

private slots:
    void initTestCase() { QVERIFY2(m_fixture.Start(), qPrintable(m_fixture.ErrorString())); }
    void cleanupTestCase() { m_fixture.Stop(); }

    void coverAndSourceRate_data()
    {
        QTest::addColumn<QString>("thumb");
        QTest::addColumn<bool>("square");
        QTest::addColumn<bool>("cover");
        QTest::newRow("square cover") << QString() << true << true;
        QTest::newRow("whole picture") << QString() << false << true;
        QTest::newRow("missing thumbnail") << QStringLiteral("missing") << true << false;
    }

    void coverAndSourceRate()
    {
        QFETCH(QString, thumb);
        QFETCH(bool, square);
        QFETCH(bool, cover);
        const TSiteSim::TSong* song = AacSong();
        QVERIFY(song);
        TKTSettings* settings = GetSettings();
        const QString shipped = settings->GetSettingString(AppKey::ThumbnailURL);
        if (!thumb.isEmpty())
            settings->SetSettingstring(AppKey::ThumbnailURL, shipped + QStringLiteral("?thumb=") + thumb);
        settings->SetSetting(AppKey::CoverSquare, square);
        settings->SetSettingInteger(AppKey::MusicBitrate, 1);

        TGuiHost host;
        host.Window.show();
        TfrmPrepareDownload dialog(&host.Window);
        dialog.SetInfo(TFrontEndFixture::Link(*song, 0));
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* picture = dialog.findChild<QLabel*>(QStringLiteral("imgCover"));
        auto* notice = dialog.findChild<QLabel*>(QStringLiteral("lblSourceRate"));
        auto* rate = dialog.findChild<QComboBox*>(QStringLiteral("cbbRate"));
        QVERIFY(picture && notice && rate);
        QCOMPARE(rate->count(), 5);
        QCOMPARE(rate->itemText(4), QStringLiteral("best (VBR)"));

        QTRY_COMPARE_WITH_TIMEOUT(notice->text(), QStringLiteral("source: AAC 128 kbit/s"), 20000);
        rate->setCurrentIndex(3);
        QCOMPARE(notice->text(),
                 QStringLiteral("source: AAC 128 kbit/s \u2014 320 kbit/s will not sound better"));
        rate->setCurrentIndex(4);
        QCOMPARE(notice->text(),
                 QStringLiteral("source: AAC 128 kbit/s \u2014 best (VBR) will not sound better"));
        QCOMPARE(dialog.Model().BitrateIndex(), 4);

        if (cover) {
            QTRY_VERIFY_WITH_TIMEOUT(!picture->pixmap().isNull(), 20000);
            const QSize shown = picture->pixmap().size();
            QVERIFY(shown.width() <= picture->width() && shown.height() <= picture->height());
            if (square)
                QCOMPARE(shown.width(), shown.height());
            else
                QVERIFY2(qAbs(shown.width() * 3 - shown.height() * 4) <= 4,
                         qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
        } else {
            // The thumbnail's answer came long before the notice's wait ended.
            QTest::qWait(200);
            QVERIFY(picture->pixmap().isNull());
        }
        dialog.reject();
        settings->SetSettingstring(AppKey::ThumbnailURL, shipped);
        // Cancel keeps the fifth choice for the next dialog.
        QCOMPARE(settings->GetSettingInteger(AppKey::MusicBitrate), 4);
    }
};

QTEST_MAIN(TestPrepareDownloadCover)
#include "tst_PrepareDownloadCover.moc"

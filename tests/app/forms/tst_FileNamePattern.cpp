// File-name patterns: what a pattern makes of a song's fields inside the save
// folder, and the patterns that are refused.
#include "FileNamePattern.h"

#include <QTest>

class TestFileNamePattern : public QObject
{
    Q_OBJECT

private slots:
    void expand_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("path");

        const QString song = QStringLiteral("Song");
        const QString band = QStringLiteral("Band");
        const QString none;
        const QString def = FileNamePattern::Default();
        QTest::newRow("default with an artist") << def << song << band << none << "Band-Song.mp3";
        QTest::newRow("default, empty artist") << def << song << none << none << "Song.mp3";
        QTest::newRow("spaced separator, empty artist")
            << "{artist} - {title}" << song << none << none << "Song.mp3";
        QTest::newRow("empty field before a closing text")
            << "{title} ({album})" << song << band << none << "Song.mp3";
        QTest::newRow("empty field after an opening text")
            << "({album}) {title}" << song << band << none << "Song.mp3";
        QTest::newRow("all fields") << "{artist} - {album} - {title} [{id}] {date}" << song << band << "Album"
                                    << "Band - Album - Song [abc-12_X] 2026-12-16.mp3";
        QTest::newRow("field names in any case")
            << "{ARTIST}-{Title}" << song << band << none << "Band-Song.mp3";
        QTest::newRow("subfolders") << "{artist}/{album}/{title}" << song << band << "Album"
                                    << "Band/Album/Song.mp3";
        QTest::newRow("a folder of nothing is left out")
            << "{artist}/{album}/{title}" << song << band << none << "Band/Song.mp3";
        QTest::newRow("path characters of a title make no folder") << "{artist}/{title}"
                                                                   << "AC/DC: Live? \"1\" <b>|*\\"
                                                                   << "A/B" << none << "AB/ACDC Live 1 b.mp3";
        QTest::newRow("control characters left out") << def << "A\tB\nC" << none << none << "ABC.mp3";
        QTest::newRow("a title of dots is no hidden file") << "{artist}/{title}"
                                                           << ".." << band << none << "Band/_.mp3";
        QTest::newRow("an artist of dots is no parent folder")
            << "{artist}/{title}" << song << ".." << none << "_/Song.mp3";
        QTest::newRow("leading dot of a title") << def << ".hidden" << none << none << "hidden.mp3";
        QTest::newRow("a leading ./ is no folder") << "./{title}" << song << band << none << "Song.mp3";
        QTest::newRow("./ between folders is none")
            << "{artist}/ . /./{title}" << song << band << none << "Band/Song.mp3";
        QTest::newRow("literal text only") << "Mix" << song << none << none << "Mix.mp3";
        QTest::newRow("nothing left gets a name") << "{album}" << song << band << none << "_.mp3";
        // 300 bytes of title: cut on a whole character within 255 bytes,
        // the extension kept.
        QTest::newRow("300-byte title") << def << QString(150, QChar(0xE9)) << band << none
                                        << QLatin1String("Band-") + QString(123, QChar(0xE9)) + ".mp3";
        QTest::newRow("300-byte folder") << "{artist}/{title}" << song << QString(300, QLatin1Char('a'))
                                         << none << QString(255, QLatin1Char('a')) + "/Song.mp3";
    }

    void expand()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, path);
        QCOMPARE(FileNamePattern::Problem(pattern), QString());
        TSongNameFields fields;
        fields.Title = title;
        fields.Artist = artist;
        fields.Album = album;
        fields.Id = QStringLiteral("abc-12_X");
        fields.Date = QStringLiteral("2026-12-16");
        const QString expanded = FileNamePattern::Expand(pattern, fields);
        const QString safe = FileNamePattern::SafeRelativePath(expanded, QStringLiteral(".mp3"));
        QCOMPARE(safe, path);
        // The dialog's folder, filled in the same way.
        QCOMPARE(FileNamePattern::ExpandParts(pattern, fields).Folder, path.section(QLatin1Char('/'), 0, -2));
        for (const QString& part : safe.split(QLatin1Char('/'))) {
            QVERIFY2(part.toUtf8().size() <= 255, qPrintable(part));
            QVERIFY(!part.startsWith(QLatin1Char('.')));
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
        QTest::newRow("absolute") << "/tmp/{title}";
        QTest::newRow("home folder") << "~/{title}";
        QTest::newRow("parent folder first") << "../{title}";
        QTest::newRow("parent folder inside") << "{artist}/../../{title}";
        // Spaces around the dots do not hide a parent folder.
        QTest::newRow("parent folder spaced") << "{artist}/ .. /{title}";
        // A name that is no field is refused, not copied into the file name as text.
        QTest::newRow("unknown field") << "{artist}-{name}";
        QTest::newRow("brace left open") << "{artist}-{title";
        QTest::newRow("brace never opened") << "{artist}-title}";
        // The pattern ends in a slash, so no part is left to name the file.
        QTest::newRow("a folder and no file") << "{artist}/";
    }

    void refused()
    {
        QFETCH(QString, pattern);
        QVERIFY(!FileNamePattern::Problem(pattern).isEmpty());
        TSongNameFields fields;
        fields.Title = QStringLiteral("Song");
        // Expand refuses by itself, so a caller that did not ask Problem first gets an empty
        // string and not half a path.
        QCOMPARE(FileNamePattern::Expand(pattern, fields), QString());
    }

    // A path typed in the dialog is held inside the save folder the same way.
    void typedPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain name") << "Song"
                                    << "Song.mp3";
        // The extension is recognised in any case, so no second one is added.
        QTest::newRow("extension kept in its case") << "Song.MP3"
                                                    << "Song.MP3";
        QTest::newRow("subfolder") << "Live/Song.mp3"
                                   << "Live/Song.mp3";
        // The leading slash is dropped, and ".mp3" is added because the name does not end in it.
        QTest::newRow("absolute becomes relative") << "/etc/passwd"
                                                   << "etc/passwd.mp3";
        // Each ".." becomes a folder named "_" and is not resolved, so the five parts typed stay
        // five and none leads upwards.
        QTest::newRow("parent folders") << "../../x/../Song"
                                        << "_/_/x/_/Song.mp3";
        QTest::newRow("empty parts dropped") << "a//b/"
                                             << "a/b.mp3";
        QTest::newRow("nothing") << ""
                                 << "_.mp3";
    }

    void typedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        // The extension is passed with its dot, as in expand, and is added where the typed name
        // lacks it.
        QCOMPARE(FileNamePattern::SafeRelativePath(typed, QStringLiteral(".mp3")), path);
    }
};

QTEST_GUILESS_MAIN(TestFileNamePattern)
#include "tst_FileNamePattern.moc"

/*
 * Checks how form fields and files are turned into the body and headers of a POST request. Lines
 * of the form "name=value" become either one URL-encoded query or a multipart body with a part for
 * each value and file. The expected bytes are written out in full, so a change in encoding, line
 * ends or part order shows up. The same input is also passed through TSingleDownloader, which must
 * take over both the body and the content type, or neither of them when a file cannot be read.
 */
#include "FilePostGen.h"
#include "HermeticEnv.h"
#include "KTStrings.h"
#include "SingleDownloader.h"

#include <QTest>

class TestFilePostGen : public QObject
{
    Q_OBJECT

private slots:
    void postValues_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("space and slash") << QStringList{"a=x y", "b=1/2"} << QByteArray("a=x+y&b=1%2F2");
        QTest::newRow("kept characters") << QStringList{"k=*@._-$!'()"} << QByteArray("k=*@._-$!'()");
        // The line is split at its first '=', so the value is "a&b=c" plus an accented letter. Its
        // '&' and '=' are encoded to keep the pair whole, and the letter becomes its two UTF-8
        // bytes, %C3%A9.
        QTest::newRow("reserved and non-ASCII")
            << QStringList{QString::fromUtf8("t=a&b=c\xC3\xA9")} << QByteArray("t=a%26b%3Dc%C3%A9");
        QTest::newRow("empty value") << QStringList{"a=", "b=2"} << QByteArray("a=&b=2");
        // Only values are encoded; the space in the name stays a space.
        QTest::newRow("names as they are") << QStringList{"a b=1"} << QByteArray("a b=1");
        QTest::newRow("no lines") << QStringList{} << QByteArray();
    }
    void postValues()
    {
        QFETCH(QStringList, lines);
        TSingleDownloader sd;
        // Set beforehand to show that SetPostValues replaces the query but leaves this header text
        // alone.
        sd.SetContentType(QStringLiteral("X-Keep: me"));
        sd.SetPostValues(TNameValueList(lines));
        QTEST(sd.PostQuery(), "expected");
        QCOMPARE(sd.ContentType(), QStringLiteral("X-Keep: me"));
    }

    void contentType_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("Jpeg any case") << "/x/photo.Jpeg" << QByteArray("Content-Type: image/pjpeg");
        QTest::newRow("jpg") << "a.JPG" << QByteArray("Content-Type: image/pjpeg");
        QTest::newRow("png") << "a.png" << QByteArray("Content-Type: image/x-png");
        QTest::newRow("pdf") << "a.Pdf" << QByteArray("Content-Type: application/pdf");
        QTest::newRow("html") << "a.HTML" << QByteArray("Content-Type: text/html");
        // Extensions are matched whole and without regard to case. An unlisted one gives an empty
        // line, so the part carries no Content-Type.
        QTest::newRow("htm is not html") << "a.htm" << QByteArray();
        QTest::newRow("bin") << "data.bin" << QByteArray();
        QTest::newRow("no extension") << "README" << QByteArray();
    }
    void contentType()
    {
        QFETCH(QString, path);
        QTEST(TFilePostGen::ContentTypeLine(path), "line");
    }

    void multipartBody()
    {
        HermeticEnv env;
        const QString photo = env.Root() + QStringLiteral("/photo.Jpeg");
        const QString data = env.Root() + QStringLiteral("/data.bin");
        // The length is passed because the data contains a zero byte, at which a plain C string
        // would end.
        const QByteArray photoBytes("\xFF\xD8\x00\x01jpeg\r\n", 10);
        const QByteArray dataBytes("\x00\x80\xFF--x", 6);
        HermeticEnv::WriteFile(photo, photoBytes);
        HermeticEnv::WriteFile(data, dataBytes);

        TFilePostGen gen;
        const TNameValueList values(QStringList{"title=a b", "n=1/2"});
        // The file "none" has no path. That is not an error: it yields a part with an empty
        // filename and no content.
        const TNameValueList files(QStringList{"pic=" + photo, "raw=" + data, "none="});
        QVERIFY(gen.Make(values, &files));
        QCOMPARE(gen.Headers(), QStringLiteral("Content-Type: multipart/form-data; boundary="
                                               "---------------------------989989989"));
        // Each delimiter line has two more dashes than the boundary named in the header, as the
        // multipart format requires.
        const QByteArray d = "-----------------------------989989989\r\n";
        QByteArray expected;
        // Values are URL-encoded here too, so "a b" is sent as "a+b", while file bytes go in
        // unchanged.
        expected += d + "Content-Disposition: form-data; name=\"title\"\r\n\r\na+b\r\n";
        expected += d + "Content-Disposition: form-data; name=\"n\"\r\n\r\n1%2F2\r\n";
        expected += d + "Content-Disposition: form-data; name=\"pic\"; filename=\"" + photo.toUtf8() +
                    "\"\r\nContent-Type: image/pjpeg\r\n\r\n" + photoBytes + "\r\n";
        expected += d + "Content-Disposition: form-data; name=\"raw\"; filename=\"" + data.toUtf8() +
                    "\"\r\n\r\n" + dataBytes + "\r\n";
        expected += d + "Content-Disposition: form-data; name=\"none\"; filename=\"\"\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\n\r\n";
        // Two dashes after the boundary close the body; without them a receiver would expect
        // another part.
        expected += "-----------------------------989989989--\r\n";
        QCOMPARE(gen.PostData(), expected);

        TSingleDownloader sd;
        QVERIFY(sd.SetUploadFiles(values, &files));
        QCOMPARE(sd.ContentType(), gen.Headers());
        QCOMPARE(sd.PostQuery(), expected);
    }

    void valuesOnlyAndHeaderInjection()
    {
        TFilePostGen gen;
        // The name runs up to the first '=' and contains a quote and a line break. The quote
        // becomes %22 and the break is dropped, so the text stays inside the quoted name and
        // cannot start a header line.
        QVERIFY(gen.Make(TNameValueList(QStringList{"a\"\r\nX-Evil: 1=v"}), nullptr));
        QCOMPARE(gen.PostData(),
                 QByteArray("-----------------------------989989989\r\n"
                            "Content-Disposition: form-data; name=\"a%22X-Evil: 1\"\r\n\r\nv\r\n"
                            "-----------------------------989989989--\r\n"));
    }

    void unreadableFileChangesNothing()
    {
        HermeticEnv env;
        TSingleDownloader sd;
        sd.SetPostQuery("keep");
        sd.SetContentType(QStringLiteral("X: y"));
        const TNameValueList files(QStringList{"f=" + env.Root() + "/missing.png"});
        // A missing file makes the call return false, and the query and content type set before
        // must survive it.
        QVERIFY(!sd.SetUploadFiles(TNameValueList(), &files));
        QCOMPARE(sd.PostQuery(), QByteArray("keep"));
        QCOMPARE(sd.ContentType(), QStringLiteral("X: y"));
    }
};

QTEST_GUILESS_MAIN(TestFilePostGen)
#include "tst_FilePostGen.moc"

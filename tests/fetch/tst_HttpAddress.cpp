/*
 * Checks how ParseHttpAddress splits an address into its secure flag, host, port and path, and how
 * ClientUrl turns the result back into the bytes of a request URL. Each test slot takes its rows
 * from the slot of the same name ending in _data, so a new case is just a new row. ClientUrl is
 * reached through ParseHttpAddress, so a parsing error can show up in both tables.
 */
#include "HermeticEnv.h"
#include "HttpAddress.h"

#include <QTest>

class TestHttpAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("secure");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "http://example.org/a/b?x=1&y=2" << true << false << "example.org" << 80
                               << "/a/b?x=1&y=2";
        QTest::newRow("scheme in capitals is secure on 443")
            << "HTTPS://example.org/path" << true << true << "example.org" << 443 << "/path";
        QTest::newRow("mixed case plain") << "HtTp://h/p" << true << false << "h" << 80 << "/p";
        QTest::newRow("no scheme is plain on 80")
            << "example.org/path" << true << false << "example.org" << 80 << "/path";
        QTest::newRow("explicit port") << "http://127.0.0.1:47800/results?q=a" << true << false << "127.0.0.1"
                                       << 47800 << "/results?q=a";
        QTest::newRow("secure with port") << "https://h:8443/" << true << true << "h" << 8443 << "/";
        // The brackets stay part of the host, and only a colon after them starts a port:
        // "[::1]:81" gives host "[::1]" and port 81.
        QTest::newRow("ipv6 with port") << "http://[::1]:81/x" << true << false << "[::1]" << 81 << "/x";
        QTest::newRow("ipv6 without port") << "http://[::1]/x" << true << false << "[::1]" << 80 << "/x";
        // The path has to begin with a slash of its own; it is not filled in as "/".
        QTest::newRow("no slash after host") << "http://example.org" << false << false << "" << 80 << "";
        QTest::newRow("empty") << "" << false << false << "" << 80 << "";
        QTest::newRow("user information refused")
            << "http://user:secret@h/x" << false << false << "" << 80 << "/x";
        // 65535 is the largest TCP port, so 70000 refuses the whole address instead of falling
        // back to 80.
        QTest::newRow("port out of range") << "http://h:70000/x" << false << false << "" << 80 << "/x";
        QTest::newRow("port not a number") << "http://h:ab/x" << false << false << "" << 80 << "/x";
        QTest::newRow("empty host") << "http:///x" << false << false << "" << 80 << "";
        QTest::newRow("space in host") << "http://a b/x" << false << false << "" << 80 << "/x";
    }
    void parse()
    {
        QFETCH(QString, url);
        const THttpAddress a = ParseHttpAddress(url);
        QTEST(a.Valid, "valid");
        // The other columns of a row with valid set to false are never compared, because the row
        // ends here.
        if (!a.Valid)
            return;
        QTEST(a.Secure, "secure");
        QTEST(a.Host, "host");
        QTEST(a.Port, "port");
        QTEST(a.Path, "path");
    }

    void clientUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("port always written") << "h/x" << QByteArray("http://h:80/x");
        QTest::newRow("secure") << "https://h/x?a=%2B" << QByteArray("https://h:443/x?a=%2B");
        // The letter é is the two UTF-8 bytes C3 A9, so it becomes %C3%A9. A space becomes %20 in
        // the query too, not a plus.
        QTest::newRow("spaces and non-ASCII encoded") << QString::fromUtf8("http://h:81/a b/\xC3\xA9?q=x y")
                                                      << QByteArray("http://h:81/a%20b/%C3%A9?q=x%20y");
        // A percent sign that already starts an escape must not be encoded again, or %20 would
        // reach the server as %2520.
        QTest::newRow("existing escapes kept")
            << "http://h/s?q=a%20b+c&page=2" << QByteArray("http://h:80/s?q=a%20b+c&page=2");
    }
    void clientUrl()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, expected);
        QCOMPARE(ParseHttpAddress(url).ClientUrl(), expected);
    }
};

QTEST_GUILESS_MAIN(TestHttpAddress)
#include "tst_HttpAddress.moc"

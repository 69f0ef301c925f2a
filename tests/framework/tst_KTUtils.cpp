// The utility unit's rules, translated to "/" paths, and the name=value list.
#include "HermeticEnv.h"
#include "KTPlainText.h"
#include "KTStrings.h"
#include "KTUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Compares the utility functions and TNameValueList with literal results, mostly through pairs of
// slots in which a "_data" slot fills a table and its partner fetches the columns by name and
// makes the call. Column names and types must therefore match between the two halves. The slots
// share no members, so they can run singly and in any order; those that write to disk create their
// own HermeticEnv and stay below its root. Declaring TRect as a metatype is what lets it serve as
// a table column for the rectangle tests. No window is needed, so the program runs without a GUI
// application.
Q_DECLARE_METATYPE(TRect)

class TestKTUtils : public QObject
{
    Q_OBJECT
private slots:
    void joinPath_data();
    void joinPath();
    void includeBackslashAndFileNames();
    void appendUrlQuery_data();
    void appendUrlQuery();
    void cleanFileName_data();
    void cleanFileName();
    void safeFileNameKeepsWithinLimits();
    void formatPlaceholders_data();
    void formatPlaceholders();
    void versionToInt_data();
    void versionToInt();
    void lowBytesToHex();
    void rects();
    void fitRect_data();
    void fitRect();
    void percentEncode();
    void percentDecode_data();
    void percentDecode();
    void outsideText_data();
    void outsideText();
    void parseQueryString();
    void nameValueList();
    void splitAndStrToInt();
    void uniqueFileName();
    void listAndDeleteFiles();
    void fileTimes();
};

void TestKTUtils::joinPath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative name with separators") << "/a"
                                                   << "b/c"
                                                   << "/a/b/c";
    QTest::newRow("base with trailing slash") << "/a/"
                                              << "b"
                                              << "/a/b";
    // A name starting with "/" replaces the base entirely instead of being appended to it.
    QTest::newRow("absolute name wins") << "/a/"
                                        << "/b"
                                        << "/b";
    QTest::newRow("other root") << "/a"
                                << "/x"
                                << "/x";
    // The double slash that marks a share must survive joining; collapsing it to one would name a
    // local path.
    QTest::newRow("network share") << "//srv/share/f"
                                   << "x"
                                   << "//srv/share/f/x";
    // The separator is added even with nothing to follow, so the result is the folder with a
    // trailing slash.
    QTest::newRow("empty name") << "/a"
                                << ""
                                << "/a/";
}

void TestKTUtils::joinPath()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(JoinPath(base, name), expected);
}

void TestKTUtils::includeBackslashAndFileNames()
{
    // An empty path stays empty: adding the slash would turn "no folder" into the root folder "/".
    QCOMPARE(IncludeBackslash(QString()), QString());
    QCOMPARE(IncludeBackslash("/x"), QString("/x/"));
    QCOMPARE(IncludeBackslash("/x/"), QString("/x/"));
    // Just the last extension goes, so a name with several dots keeps the earlier ones.
    QCOMPARE(ExtractFileNameNoExt("/opt/tw/skins/Blue.nsf.skn"), QString("Blue.nsf"));
    QCOMPARE(ExtractFileNameNoExt("/opt/tw/README"), QString("README"));
    // The leading dot counts as the start of an extension, which leaves nothing in front of it.
    QCOMPARE(ExtractFileNameNoExt(".hidden"), QString());
    QVERIFY(GetExeDir().endsWith('/'));
    QCOMPARE(GetExeDirNoSlash() + '/', GetExeDir());
    QVERIFY(QFileInfo(GetExeFileName()).isExecutable());
}

void TestKTUtils::appendUrlQuery_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // With no address in front, the query stands alone and gets no "?".
    QTest::newRow("empty") << ""
                           << "q=1";
    QTest::newRow("no query") << "http://h/p"
                              << "http://h/p?q=1";
    // A trailing "?" or "&" already separates, so no second separator is put in; otherwise the
    // choice depends on whether the address holds a "?" yet.
    QTest::newRow("ends with ?") << "http://h/p?"
                                 << "http://h/p?q=1";
    QTest::newRow("ends with &") << "http://h/p?a=2&"
                                 << "http://h/p?a=2&q=1";
    QTest::newRow("has query") << "http://h/p?a=2"
                               << "http://h/p?a=2&q=1";
}

void TestKTUtils::appendUrlQuery()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(AppendUrlQuery(url, "q=1"), expected);
}

void TestKTUtils::cleanFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The expected trailing space shows the order of work: the outer spaces are trimmed first,
    // then the forbidden characters are dropped, and the space that stood before "|?*" becomes the
    // last character.
    QTest::newRow("apostrophes and forbidden") << "  Rock 'n' Roll: \"Live\" <1/2> |?* "
                                               << "Rock n Roll Live 12 ";
    // Forbidden characters are removed, not replaced, so the letters around them close up.
    QTest::newRow("backslash and line breaks") << "a\\b\r\nc"
                                               << "abc";
    // The text is put together from QChar values because a plain literal would end at the zero
    // character.
    QTest::newRow("control characters") << QString("a") + QChar(0) + "b" + QChar(0x1F) + "c"
                                        << "abc";
    QTest::newRow("non-ASCII kept") << "Déjà vu — 夏"
                                    << "Déjà vu — 夏";
}

void TestKTUtils::cleanFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CleanFileName(text), expected);
}

void TestKTUtils::safeFileNameKeepsWithinLimits()
{
    // A name that would mean the parent folder, or that has nothing left after trimming, gets an
    // underscore so that it names a real file.
    QCOMPARE(SafeFileName(".."), QString("_.."));
    QCOMPARE(SafeFileName("  "), QString("_"));
    // 200 three-byte characters: the base is cut on a character boundary and the extension survives.
    const QString longName = QString(200, QChar(0x590F)) + ".mp3";
    // The input takes 200 * 3 + 4 = 604 bytes in UTF-8. With ".mp3" kept, 251 of the 255 bytes
    // remain for the base, room for at most 83 whole characters (249 bytes).
    const QString safe = SafeFileName(longName);
    QVERIFY(safe.toUtf8().size() <= 255);
    QVERIFY(safe.endsWith(".mp3"));
    QCOMPARE(QString::fromUtf8(safe.toUtf8()), safe);
    // These characters take four bytes in UTF-8 but two units in a QString, so a cut can also fall
    // between the halves of a surrogate pair.
    const QString emoji = QString::fromUcs4(U"\U0001F3B5").repeated(100) + ".mp3";
    const QString safeEmoji = SafeFileName(emoji);
    QVERIFY(safeEmoji.toUtf8().size() <= 255);
    QVERIFY(!safeEmoji.contains(QChar(QChar::ReplacementCharacter)));
    // Index size - 5 is the unit just before ".mp3"; a high surrogate there would mean its second
    // half was cut away.
    QVERIFY(!safeEmoji.at(safeEmoji.size() - 5).isHighSurrogate());
}

void TestKTUtils::formatPlaceholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all occurrences") << "{1} and {1} by {2}" << QStringList{"A", "B"} << "A and A by B";
    // A placeholder numbered past the end of the list stays in the text as written.
    QTest::newRow("beyond the arguments") << "{1} {3}" << QStringList{"A"} << "A {3}";
    // Inserted text is not searched again. Replacing {1} and then {2} over the whole string would
    // give "x-x" here.
    QTest::newRow("argument holding a placeholder") << "{1}-{2}" << QStringList{"{2}", "x"} << "{2}-x";
    QTest::newRow("no arguments") << "{1}" << QStringList{} << "{1}";
}

void TestKTUtils::formatPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(FormatPlaceholders(text, args), expected);
}

void TestKTUtils::versionToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("four fields") << "1.2.3.4" << quint32(0x01020304);
    // Anything short of four fields gives 0 for the whole version, not a partly filled number.
    QTest::newRow("three fields") << "1.2.3" << quint32(0);
    QTest::newRow("text after a space") << "1.2.3.4 (beta)" << quint32(0x01020304);
    // 258 is 0x102; its low eight bits are 2, so the excess does not spill into the field above.
    QTest::newRow("masked low fields") << "1.258.3.4" << quint32(0x01020304);
    // 257 is 0x101. Shifted up by 24 bits, its upper bit falls outside the 32-bit result and 1 is
    // left.
    QTest::newRow("high field not masked") << "257.0.0.1" << quint32(0x01000001);
    QTest::newRow("non-numbers read as 0") << "2.x.3.4" << quint32(0x02000304);
}

void TestKTUtils::versionToInt()
{
    QFETCH(QString, text);
    QFETCH(quint32, expected);
    QCOMPARE(VersionToInt(text), expected);
}

void TestKTUtils::lowBytesToHex()
{
    QCOMPARE(LowBytesToHex("AB", 2), QString("4142"));
    // Two limits in one call: of 0x1234 just the low byte 0x34 is written, and a count of 5 stops
    // at the end of the two-character text.
    QCOMPARE(LowBytesToHex(QString(QChar(0x1234)) + "z", 5), QString("347A"));
    QCOMPARE(LowBytesToHex("AB", 0), QString());
}

void TestKTUtils::rects()
{
    TRect rect{1, 2, 3, 4};
    QCOMPARE(RectToStr(rect), QString("1,2,3,4"));
    // Too few fields is a failure, and the caller's rectangle must then keep its old values, as
    // the next line checks.
    QVERIFY(!StrToRect("5,6,7", rect));
    QCOMPARE(rect, (TRect{1, 2, 3, 4}));
    // A field that is no number does not fail the call; it is read as 0. The number of fields
    // decides success.
    QVERIFY(StrToRect("5,6,7,x", rect));
    QCOMPARE(rect, (TRect{5, 6, 7, 0}));
    QVERIFY(StrToRect("-5, 6,7 ,8", rect));
    QCOMPARE(rect, (TRect{-5, 6, 7, 8}));
}

void TestKTUtils::fitRect_data()
{
    QTest::addColumn<TRect>("content");
    QTest::addColumn<TRect>("box");
    QTest::addColumn<TRect>("expected");
    // The order is left, top, right, bottom. Content of 200x100 shrinks to 100x50, and the 50
    // spare rows are split evenly, so top is 25 and bottom 75.
    QTest::newRow("wide content in square")
        << TRect{0, 0, 200, 100} << TRect{0, 0, 100, 100} << TRect{0, 25, 100, 75};
    // The fitted size is 50x100; half of the 50 spare columns is added to the box's own left edge,
    // 10 + 25 = 35.
    QTest::newRow("tall content, offset box")
        << TRect{0, 0, 100, 200} << TRect{10, 10, 110, 110} << TRect{35, 10, 85, 110};
    // Both divisions round down: the height is 10 * 1 / 3 = 3 and the top is (10 - 3) / 2 = 3, so
    // the bottom is 6.
    QTest::newRow("integer division") << TRect{0, 0, 3, 1} << TRect{0, 0, 10, 10} << TRect{0, 3, 10, 6};
    // A box without width leaves nothing to scale into and comes back unchanged.
    QTest::newRow("zero box side") << TRect{0, 0, 50, 50} << TRect{0, 0, 0, 80} << TRect{0, 0, 0, 80};
    // Content without width gives no ratio to divide by, so it is centred at its own size: height
    // 40 in 100 gives top 30 and bottom 70.
    QTest::newRow("zero content side")
        << TRect{0, 0, 0, 40} << TRect{0, 0, 100, 100} << TRect{50, 30, 50, 70};
}

void TestKTUtils::fitRect()
{
    QFETCH(TRect, content);
    QFETCH(TRect, box);
    QFETCH(TRect, expected);
    QCOMPARE(FitRect(content, box), expected);
}

void TestKTUtils::percentEncode()
{
    // Form style encoding: a space becomes "+", the listed punctuation passes through, and "~" and
    // "/" are escaped.
    QCOMPARE(PercentEncode(QString("a b*@._-$!'()~/")), QString("a+b*@._-$!'()%7E%2F"));
    QCOMPARE(PercentEncode(QString("ü")), QString("%C3%BC"));
    // The text holds a literal "+" and "%", which must be escaped on the way out, or decoding
    // would read them as a space and as the start of an escape.
    const QString text = "Ünïcödé & 夏 + 100%";
    QCOMPARE(PercentDecode(PercentEncode(text)), text);
}

void TestKTUtils::percentDecode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");
    // "%%" stands for one percent sign and does not start a hex escape.
    QTest::newRow("plus and escapes") << "a+b%2Fc%%d"
                                      << "a b/c%d"
                                      << "";
    QTest::newRow("lower-case hex") << "%c3%bc"
                                    << "ü"
                                    << "";
    // Positions in the messages count from 1 and point at the percent sign: in "ab%4" it is the
    // third character.
    QTest::newRow("cut short") << "ab%4"
                               << ""
                               << "Error decoding URL style (%XX) encoded string at position 3";
    QTest::newRow("percent at end") << "ab%"
                                    << ""
                                    << "Error decoding URL style (%XX) encoded string at position 3";
    QTest::newRow("not hex") << "a%zz"
                             << ""
                             << "Invalid URL encoded character (%zz) at position 2";
}

void TestKTUtils::percentDecode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    // Both wrong outcomes are caught: a row that should fail but returns an empty text stops at
    // the QVERIFY2, and a row that should succeed but throws compares its message with an empty
    // one.
    try {
        QCOMPARE(PercentDecode(text), expected);
        QVERIFY2(error.isEmpty(), "expected a decoding error");
    } catch (const EDecodeError& e) {
        QCOMPARE(e.Message(), error);
    }
}

void TestKTUtils::outsideText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notice");
    // OneLineText keeps markup characters, while NotificationText swaps "<", ">" and "&" for
    // look-alikes, so that a reader of markup finds no tag or entity in it.
    QTest::newRow("markup") << "HTTP 403 <a href=\"x\">y</a> & <img src=\"file:///etc/passwd\">" << 200
                            << "HTTP 403 <a href=\"x\">y</a> & <img src=\"file:///etc/passwd\">"
                            << QString::fromUtf8("HTTP 403 \u2039a href=\"x\"\u203Ay\u2039/a\u203A \uFF06 "
                                                 "\u2039img src=\"file:///etc/passwd\"\u203A");
    QTest::newRow("control characters") << QString("a\rb\tc") + QChar(0x85) + "d" << 200 << "a b c d"
                                        << "a b c d";
    // The three dots count towards the limit: 17 + 3 = 20.
    QTest::newRow("cut to length") << QString(500, 'x') << 20 << QString(17, 'x') + "..."
                                   << QString(17, 'x') + "...";
    // The text has 16 + 2 + 4 = 22 units. A cut at 17 would keep half of the surrogate pair, so
    // the whole character goes and the result is 19 long.
    QTest::newRow("no half surrogate pair")
        << QString(16, 'x') + QString::fromUtf8("\xF0\x9F\x8E\xB5") + "yyyy" << 20 << QString(16, 'x') + "..."
        << QString(16, 'x') + "...";
    // Exactly as long as the limit, so nothing is cut.
    QTest::newRow("short enough") << "Rock & Roll" << 11 << "Rock & Roll"
                                  << QString::fromUtf8("Rock \uFF06 Roll");
}

void TestKTUtils::outsideText()
{
    QFETCH(QString, text);
    QFETCH(int, maxChars);
    QTEST(OneLineText(text, maxChars), "line");
    QTEST(NotificationText(text, maxChars), "notice");
}

void TestKTUtils::parseQueryString()
{
    TNameValueList raw;
    // A prefix up to the colon is dropped from the name, and with the last argument false the
    // value keeps its escapes.
    ParseQueryString("xmd:ACTION=Play&TITLE=a%20b", raw, false);
    QCOMPARE(raw.Lines(), (QStringList{"ACTION=Play", "TITLE=a%20b"}));

    TNameValueList decoded;
    // Text up to the "?" is skipped. A repeated name, whatever its case, replaces the earlier
    // value, while a value that cannot be decoded or is empty adds no entry, which leaves two
    // entries out of six.
    ParseQueryString("http://h/p?x:ID=1&TITLE=R%26B+%C3%BC&id=2&BAD=%zz&EMPTY=&TITLE=second", decoded, true);
    QCOMPARE(decoded.Value("id"), QString("2"));
    QCOMPARE(decoded.Value("title"), QString("second"));
    QVERIFY(!decoded.Contains("BAD"));
    QVERIFY(!decoded.Contains("EMPTY"));
    QCOMPARE(decoded.Count(), 2);
}

void TestKTUtils::nameValueList()
{
    TNameValueList list;
    // Both line endings are accepted, the final one adds no empty line, and lines without "=" or
    // without a name are kept and counted.
    list.SetText("Title=One\r\nnoequals\ntitle=Two\n=empty name\n");
    QCOMPARE(list.Count(), 4);
    // Of two lines with the same name, the first is the one found.
    QCOMPARE(list.Value("TITLE"), QString("One"));
    QCOMPARE(list.Value("missing"), QString());
    // The first matching line is rewritten as a whole, including the spelling of its name. The
    // name ends at the first "=", so the value may hold more of them.
    list.SetValue("TITLE", "A=B");
    QCOMPARE(list.Line(0), QString("TITLE=A=B"));
    QCOMPARE(list.Value("title"), QString("A=B"));
    // A null value deletes the line that was found, which brings the later "title=Two" into view.
    list.SetValue("title", QString());
    QCOMPARE(list.Value("title"), QString("Two"));
    list.SetValue("New", "1");
    QCOMPARE(list.Lines().constLast(), QString("New=1"));
    QCOMPARE(list.Text(), QString("noequals\r\ntitle=Two\r\n=empty name\r\nNew=1\r\n"));
}

void TestKTUtils::splitAndStrToInt()
{
    QStringList parts;
    SplitString(QString(), ',', parts);
    QVERIFY(parts.isEmpty());
    // Empty pieces count, also at both ends: four separators give five parts. An empty text, by
    // contrast, gives none.
    SplitString(",a,,b,", ',', parts);
    QCOMPARE(parts, (QStringList{"", "a", "", "b", ""}));
    QCOMPARE(StrToIntDefault(" -42 ", 7), -42);
    QCOMPARE(StrToIntDefault("4x", 7), 7);
    // A number too large for an int is treated like text that is no number, giving the default.
    QCOMPARE(StrToIntDefault("99999999999", 7), 7);
    QVERIFY(StartsWithText("HTTP://x", "http:"));
    QVERIFY(StartsWithText("abc", ""));
    QVERIFY(!StartsWithText("ab", "abc"));
}

void TestKTUtils::uniqueFileName()
{
    HermeticEnv env;
    const QString folder = env.Root() + "/unique";
    // The folder has to be there before the first name is asked for, as no file has been written
    // into it yet.
    QDir().mkpath(folder);
    static const QRegularExpression shape("^sg[0-9A-F]{1,5}\\.tmp$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString path = GetUniqueFileName(folder, "sg", "tmp");
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), folder);
        QVERIFY2(shape.match(info.fileName()).hasMatch(), qPrintable(path));
        QVERIFY(!info.exists());
        // The call hands out a free name without creating the file. Creating it here makes the
        // name taken, so the following rounds also check that existing files are avoided.
        HermeticEnv::WriteFile(path, "x");
        QVERIFY(!seen.contains(path));
        seen.insert(path);
    }
}

void TestKTUtils::listAndDeleteFiles()
{
    HermeticEnv env;
    const QString root = env.Root() + "/tree";
    const QString outside = env.Root() + "/outside";
    HermeticEnv::WriteFile(root + "/a.lan", "1");
    HermeticEnv::WriteFile(root + "/B.LAN", "1");
    HermeticEnv::WriteFile(root + "/.hidden.lan", "1");
    HermeticEnv::WriteFile(root + "/c.txt", "1");
    HermeticEnv::WriteFile(root + "/sub/deep/d.lan", "1");
    HermeticEnv::WriteFile(outside + "/keep.txt", "1");
    // A link out of the tree shows whether the recursive delete below removes the link itself or
    // follows it into the other folder.
    QVERIFY(QFile::link(outside, root + "/link"));

    QStringList names;
    // The pattern ignores case, finds hidden files and does not enter subfolders. The last
    // argument chooses bare names (false) or full paths (true).
    ListFiles(root + "/*.lan", names, false);
    // Sorted so that the check does not rest on the order in which the file system lists entries.
    names.sort();
    QCOMPARE(names, (QStringList{".hidden.lan", "B.LAN", "a.lan"}));
    QStringList paths;
    ListFiles(root + "/*.txt", paths, true);
    QCOMPARE(paths, (QStringList{root + "/c.txt"}));

    // Without recursion the files at the top go, but the subfolder and its content remain.
    QVERIFY(DeleteFolderContents(root, false));
    QVERIFY(QFileInfo::exists(root + "/sub/deep/d.lan"));
    QVERIFY(!QFileInfo::exists(root + "/a.lan"));
    QVERIFY(DeleteFolderContents(root, true));
    // The filter is spelled out because the default one of isEmpty() passes over hidden entries,
    // and a left-over ".hidden.lan" would go unnoticed.
    QVERIFY(QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The link went, what it pointed to stayed.
    QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
}

void TestKTUtils::fileTimes()
{
    // Day 0 is 30 December 1899, and the fraction is the time of day: noon on 1 January 1900 is 2
    // + 0.5 = 2.5.
    QCOMPARE(FileTimeToDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)), 0.0);
    QCOMPARE(FileTimeToDateTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC)), 2.5);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Compared in milliseconds: the conversion to a floating-point day number and back must not
    // lose one.
    QCOMPARE(DateTimeToFileTime(FileTimeToDateTime(now)).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
    QVERIFY(!GetFileCreationTime("/nonexistent/path"));
    HermeticEnv env;
    QVERIFY(IsFolderWritable(env.Root()));
    QVERIFY(!IsFolderWritable(env.Root() + "/missing"));
    // A lone space has to reach the file as it is, neither trimmed nor followed by a line end.
    QVERIFY(WriteTextFile(" ", env.Root() + "/one.txt"));
    QCOMPARE(HermeticEnv::ReadFile(env.Root() + "/one.txt"), QByteArray(" "));
}

QTEST_GUILESS_MAIN(TestKTUtils)
#include "tst_KTUtils.moc"

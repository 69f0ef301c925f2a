// The template engine's rules, as one table of template, declarations and
// expected output, plus declaration bookkeeping and template loading.
#include "AshTpl.h"
#include "HermeticEnv.h"

#include <QtTest>

namespace {

// Declarations as a list of steps: "set:NAME=VALUE", "begin:NAME", "end:NAME".
void Declare(TAshTpl& tpl, const QStringList& steps)
{
    // The first colon splits a step, so the argument may hold further colons. A step without a
    // colon ends up whole in op and falls through to the failure branch.
    for (const QString& step : steps) {
        const qsizetype colon = step.indexOf(QLatin1Char(':'));
        const QString op = step.left(colon);
        const QString arg = step.mid(colon + 1);
        if (op == QLatin1String("set")) {
            // The first equals sign ends the name: V=a=b=c declares V with the value a=b=c.
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            tpl.SetVar(arg.left(eq), arg.mid(eq + 1));
        } else if (op == QLatin1String("begin")) {
            tpl.BeginBlock(arg);
        } else if (op == QLatin1String("end")) {
            tpl.EndBlock(arg);
        } else {
            // QFAIL returns from this helper alone; the calling test function carries on with the
            // steps declared so far.
            QFAIL(qPrintable(QStringLiteral("bad step ") + step));
        }
    }
}

// Expects bare LF in the input, since an existing CR LF would turn into CR CR LF.
QString Crlf(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

} // namespace

// Each test function builds its own TAshTpl, so declarations don't carry over between rows or
// tests. The usual path is template text, then declarations, then MakeHtml, with the result read
// from m_sHTML.
class TestAshTpl : public QObject
{
    Q_OBJECT

private slots:
    void makeHtml_data();
    void makeHtml();
    void declarationPaths();
    void getVarLooksOutward();
    void inStrRev();
    void loadTpl_data();
    void loadTpl();
    void loadTplMissingFile();

private:
    // Supplies the directory that loadTpl writes its template into and that loadTplMissingFile
    // expects to lack its file name.
    HermeticEnv m_env;
};

void TestAshTpl::makeHtml_data()
{
    QTest::addColumn<QString>("tpl");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");

    const QString row = QStringLiteral("<!-- begin block row -->[{V}]<!-- end block row -->");
    // Turns a list of values into one iteration of block row per value: a and b become begin:row,
    // set:V=a, end:row, begin:row, set:V=b, end:row.
    auto rows = [](const QStringList& values) {
        QStringList steps;
        for (const QString& v : values)
            steps << QStringLiteral("begin:row") << QStringLiteral("set:V=") + v << QStringLiteral("end:row");
        return steps;
    };

    // The blank line survives as its own CR LF, and the last line gains a break that the template
    // didn't have.
    QTest::newRow("no markers: every line ends in CR LF")
        << QStringLiteral("a\n\nb") << QStringList() << Crlf(QStringLiteral("a\n\nb\n"));
    QTest::newRow("empty template") << QString() << QStringList() << QString();
    QTest::newRow("lower-case marker, upper-case name")
        << QStringLiteral("<{yt_id}|{Yt_Id}>") << QStringList{QStringLiteral("set:YT_ID=x1")}
        << QStringLiteral("<x1|x1>\r\n");
    QTest::newRow("undeclared name expands to nothing")
        << QStringLiteral("a{NOPE}b") << QStringList() << QStringLiteral("ab\r\n");
    // The variable a is declared so that an engine that trimmed the spaces in { a } would print X
    // and fail the row.
    QTest::newRow("braces that are not markers stay")
        << QStringLiteral("{ a }{}{1a}{a-b}{a b}{é}") << QStringList{QStringLiteral("set:a=X")}
        << QStringLiteral("{ a }{}{1a}{a-b}{a b}{é}\r\n");
    // Block row is declared here, so accepting either spelling as a marker would remove it from
    // the output.
    QTest::newRow("marker forms with other spacing are plain text")
        << QStringLiteral("<!--begin block row-->|<!-- begin  block row -->") << rows({QStringLiteral("v")})
        << QStringLiteral("<!--begin block row-->|<!-- begin  block row -->\r\n");
    QTest::newRow("three iterations in declaration order")
        << row << rows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        << QStringLiteral("[a][b][c]\r\n");
    QTest::newRow("begin marker in capitals opens the same block")
        << QStringLiteral("<!-- BEGIN BLOCK Row -->[{v}]<!-- END BLOCK ROW -->")
        << rows({QStringLiteral("a"), QStringLiteral("b")}) << QStringLiteral("[a][b]\r\n");
    // Since the foreign end marker closes row, "after" lies outside the loop and is printed once,
    // not once per iteration.
    QTest::newRow("end marker naming another block closes the innermost")
        << QStringLiteral("<!-- begin block row -->[{V}]<!-- end block other -->after")
        << rows({QStringLiteral("a"), QStringLiteral("b")}) << QStringLiteral("[a][b]after\r\n");
    // V has a global value, so a body printed even once would show up as yv between x and w.
    QTest::newRow("block never declared: nothing between its markers, text around stays")
        << QStringLiteral(
               "x<!-- begin block b -->y{V}<!-- begin block c -->z<!-- end block c --><!-- end block "
               "b -->w")
        << QStringList{QStringLiteral("set:V=v")} << QStringLiteral("xw\r\n");
    // The loop body is LF, value, LF, so each pass brings both of its breaks. Head with its break,
    // two such passes and the break before tail give the blank lines in the expected text.
    QTest::newRow("text before a begin marker once, line breaks next to markers kept")
        << QStringLiteral("head\n<!-- begin block r -->\n{V}\n<!-- end block r -->\ntail")
        << QStringList{QStringLiteral("begin:r"), QStringLiteral("set:V=A"), QStringLiteral("end:r"),
                       QStringLiteral("begin:r"), QStringLiteral("set:V=B"), QStringLiteral("end:r")}
        << Crlf(QStringLiteral("head\n\nA\n\nB\n\ntail\n"));
    // The inner block takes V from its own iteration and N from the enclosing one, which yields
    // a1b1 in the first pass. The second pass has no inner iterations and prints 2:; alone.
    QTest::newRow("nested blocks, inner counts 2, 0 and 1, restarting per outer iteration")
        << QStringLiteral(
               "<!-- begin block o -->{N}:<!-- begin block i -->{V}{N}<!-- end block i -->;<!-- end "
               "block o -->")
        << QStringList{QStringLiteral("begin:o"), QStringLiteral("set:N=1"), QStringLiteral("begin:i"),
                       QStringLiteral("set:V=a"), QStringLiteral("end:i"),   QStringLiteral("begin:i"),
                       QStringLiteral("set:V=b"), QStringLiteral("end:i"),   QStringLiteral("end:o"),
                       QStringLiteral("begin:o"), QStringLiteral("set:N=2"), QStringLiteral("end:o"),
                       QStringLiteral("begin:o"), QStringLiteral("set:N=3"), QStringLiteral("begin:i"),
                       QStringLiteral("set:V=c"), QStringLiteral("end:i"),   QStringLiteral("end:o")}
        << QStringLiteral("1:a1b1;2:;3:c3;\r\n");
    // The second run of block a starts at index 0 again, so its V=3 lands on the same path as V=1.
    // The earlier declaration wins, and block a prints 1 once.
    QTest::newRow("another block in between restarts the numbering")
        << QStringLiteral("<!-- begin block a -->{V}<!-- end block a -->|<!-- begin block b -->{V}<!-- end "
                          "block b -->")
        << QStringList{QStringLiteral("begin:a"), QStringLiteral("set:V=1"), QStringLiteral("end:a"),
                       QStringLiteral("begin:b"), QStringLiteral("set:V=2"), QStringLiteral("end:b"),
                       QStringLiteral("begin:a"), QStringLiteral("set:V=3"), QStringLiteral("end:a")}
        << QStringLiteral("1|2\r\n");
    // Without the C++ escaping the value is It\'s \\'x. One backslash goes with each apostrophe,
    // so the doubled one leaves a single backslash behind.
    QTest::newRow("backslash-apostrophe becomes an apostrophe")
        << QStringLiteral("{V}") << QStringList{QStringLiteral("set:V=It\\'s \\\\'x")}
        << QStringLiteral("It's \\'x\r\n");
    // The {V} inside the value must stay as text: an expanded value isn't scanned for markers
    // again.
    QTest::newRow("values expand as given, markup included")
        << QStringLiteral("{V}") << QStringList{QStringLiteral("set:V=<b>bold</b> & {V}")}
        << QStringLiteral("<b>bold</b> & {V}\r\n");
    QTest::newRow("global visible in a block, block value hides it there")
        << QStringLiteral("{N}<!-- begin block r -->({G}{N})<!-- end block r -->{N}")
        << QStringList{QStringLiteral("set:G=g"), QStringLiteral("set:N=global"), QStringLiteral("begin:r"),
                       QStringLiteral("set:N=local"), QStringLiteral("end:r")}
        << QStringLiteral("global(glocal)global\r\n");
    QTest::newRow("same name twice in one iteration: the first wins")
        << row
        << QStringList{QStringLiteral("begin:row"), QStringLiteral("set:V=first"),
                       QStringLiteral("set:V=second"), QStringLiteral("end:row")}
        << QStringLiteral("[first]\r\n");
    QTest::newRow("value holding '=' and names in any case")
        << QStringLiteral("{v}") << QStringList{QStringLiteral("set:V=a=b=c")} << QStringLiteral("a=b=c\r\n");
    QTest::newRow("markers inside a script are expanded")
        << QStringLiteral("<script>var id = '{ID}';</script>") << QStringList{QStringLiteral("set:ID=7")}
        << QStringLiteral("<script>var id = '7';</script>\r\n");
    QTest::newRow("non-ASCII text and values")
        << QStringLiteral("Café {V} ночь") << QStringList{QStringLiteral("set:V=東京")}
        << QStringLiteral("Café 東京 ночь\r\n");
    QTest::newRow("an end marker without an open block is dropped")
        << QStringLiteral("a<!-- end block x -->b") << QStringList() << QStringLiteral("ab\r\n");
}

void TestAshTpl::makeHtml()
{
    QFETCH(QString, tpl);
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    TAshTpl engine;
    engine.SetTplText(tpl);
    Declare(engine, steps);
    engine.MakeHtml();
    QCOMPARE(engine.m_sHTML, expected);
    // A second run on the same engine must give the same text, so MakeHtml has to start its output
    // afresh and leave the declarations unchanged.
    engine.MakeHtml();
    QCOMPARE(engine.m_sHTML, expected);
}

// Pins the path format: &NAME=value at global level, @block[n]= for each opened iteration, and
// both joined for a value inside one. Indexes count from 0 and entries keep the order of
// declaration.
void TestAshTpl::declarationPaths()
{
    TAshTpl tpl;
    tpl.SetVar(QStringLiteral("SC_KEY"), QStringLiteral("k"));
    for (int i = 0; i < 3; ++i) {
        tpl.BeginBlock(QStringLiteral("youtube"));
        tpl.SetVar(QStringLiteral("ID"), QString::number(i));
        // Opening item in the last iteration alone shows that a nested path carries its parent's
        // index, here @youtube[2]@item[0].
        if (i == 2) {
            tpl.BeginBlock(QStringLiteral("item"));
            // An empty name closes the innermost open block, leaving youtube open for the next
            // call.
            tpl.EndBlock(QString());
        }
        tpl.EndBlock(QStringLiteral("youtube"));
    }
    const QStringList expected{QStringLiteral("&SC_KEY=k"),        QStringLiteral("@youtube[0]="),
                               QStringLiteral("@youtube[0]&ID=0"), QStringLiteral("@youtube[1]="),
                               QStringLiteral("@youtube[1]&ID=1"), QStringLiteral("@youtube[2]="),
                               QStringLiteral("@youtube[2]&ID=2"), QStringLiteral("@youtube[2]@item[0]=")};
    QCOMPARE(tpl.Variables(), expected);
}

void TestAshTpl::getVarLooksOutward()
{
    TAshTpl tpl;
    tpl.SetVar(QStringLiteral("G"), QStringLiteral("global"));
    tpl.BeginBlock(QStringLiteral("a"));
    tpl.SetVar(QStringLiteral("A"), QStringLiteral("outer"));
    tpl.BeginBlock(QStringLiteral("b"));
    tpl.EndBlock(QString());
    tpl.EndBlock(QString());
    // Block b holds no A, so the lookup drops the last path element and finds it in @a[0]. The
    // lower-case name matches as well.
    QCOMPARE(tpl.GetVar(QStringLiteral("@a[0]@b[0]"), QStringLiteral("a")), QStringLiteral("outer"));
    QCOMPARE(tpl.GetVar(QStringLiteral("@A[0]@B[0]"), QStringLiteral("G")), QStringLiteral("global"));
    // Lookup moves outward and never inward, so the global level can't see a value declared in
    // block a.
    QCOMPARE(tpl.GetVar(QString(), QStringLiteral("A")), QString());
    // Iteration 1 was never opened. The search goes on to the global level and doesn't borrow A
    // from iteration 0.
    QCOMPARE(tpl.GetVar(QStringLiteral("@a[1]"), QStringLiteral("A")), QString());
}

// Positions are zero-based and refer to the start of the last match, or are -1 when there is none:
// the second @ of @a[0]@b[1] is at 5.
void TestAshTpl::inStrRev()
{
    QCOMPARE(TAshTpl::InStrRev(QStringLiteral("@a[0]@b[1]"), QStringLiteral("@")), 5);
    QCOMPARE(TAshTpl::InStrRev(QStringLiteral("abcabc"), QStringLiteral("bc")), 4);
    QCOMPARE(TAshTpl::InStrRev(QStringLiteral("abc"), QStringLiteral("@")), -1);
    QCOMPARE(TAshTpl::InStrRev(QString(), QStringLiteral("@")), -1);
}

void TestAshTpl::loadTpl_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Mixes CR LF with a bare LF, and Latin with Cyrillic letters, so one text covers both
    // line-end handling and decoding.
    const QString text = QStringLiteral("Zoë {V}\r\nлиния два\n");
    QTest::newRow("UTF-8 without mark") << text.toUtf8();
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Writes each UTF-16 code unit in both byte orders: Z, U+005A, becomes 5A 00 in le and 00 5A
    // in be.
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("UTF-16 little-endian with mark") << le;
    QTest::newRow("UTF-16 big-endian with mark") << be;
}

void TestAshTpl::loadTpl()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_env.Root() + QStringLiteral("/tpl.html");
    HermeticEnv::WriteFile(path, bytes);
    TAshTpl tpl;
    QVERIFY(tpl.LoadTpl(path));
    tpl.SetVar(QStringLiteral("V"), QStringLiteral("ok"));
    tpl.MakeHtml();
    // One result for all four encodings: the byte order mark is gone, both kinds of line end
    // became CR LF, and the closing LF did not produce an extra empty line.
    QCOMPARE(tpl.m_sHTML, QStringLiteral("Zoë ok\r\nлиния два\r\n"));
}

void TestAshTpl::loadTplMissingFile()
{
    TAshTpl tpl;
    QVERIFY(!tpl.LoadTpl(m_env.Root() + QStringLiteral("/no-such-template.html")));
}

QTEST_GUILESS_MAIN(TestAshTpl)
#include "tst_AshTpl.moc"

// When a song is encoded in segments on several cores: the cores a starting
// conversion is given, and how many segments its song and output allow.
#include "SegmentPlan.h"

#include <QTest>

class TestSegmentPlan : public QObject
{
    Q_OBJECT

private slots:
    void coresForConversion_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<bool>("otherTasks");
        QTest::addColumn<int>("given");
        QTest::newRow("alone on two cores") << 2 << 0 << 0 << false << 2;
        QTest::newRow("alone on four cores") << 4 << 0 << 0 << false << 4;
        QTest::newRow("alone on one core") << 1 << 0 << 0 << false << 1;
        // From here each row has one other claim on the machine, running, queued or still
        // downloading; any one of them brings the share down from two cores to one.
        QTest::newRow("another conversion running") << 2 << 1 << 0 << false << 1;
        QTest::newRow("another conversion queued behind") << 2 << 0 << 1 << false << 1;
        QTest::newRow("a task still downloading") << 2 << 0 << 0 << true << 1;
        // Zero cores must still give one, or the conversion would have nothing to run on.
        QTest::newRow("a broken core count") << 0 << 0 << 0 << false << 1;
    }
    void coresForConversion()
    {
        QFETCH(int, cores);
        QFETCH(int, running);
        QFETCH(int, waiting);
        QFETCH(bool, otherTasks);
        QFETCH(int, given);
        QCOMPARE(CoresForConversion(TConversionLoad{cores, running, waiting, otherTasks}), given);
    }

    void segmentCount_data()
    {
        constexpr int64_t minute = 44100 * 60;
        QTest::addColumn<int>("cores");
        QTest::addColumn<bool>("joinable");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<int>("segments");
        QTest::newRow("ten minutes on two cores") << 2 << true << false << qint64(10 * minute) << 2;
        QTest::newRow("ten minutes on eight cores") << 8 << true << false << qint64(10 * minute) << 8;
        QTest::newRow("three minutes on eight cores") << 8 << true << false << qint64(3 * minute + 5) << 6;
        QTest::newRow("three and a half minutes on two cores")
            << 2 << true << false << qint64(7 * minute / 2) << 2;
        QTest::newRow("three and a half minutes on four cores")
            << 4 << true << false << qint64(7 * minute / 2) << 4;
        QTest::newRow("three and a half minutes on six cores")
            << 6 << true << false << qint64(7 * minute / 2) << 6;
        QTest::newRow("three and a half minutes on eight cores")
            << 8 << true << false << qint64(7 * minute / 2) << 7;
        QTest::newRow("just two minutes on eight cores") << 8 << true << false << qint64(2 * minute) << 4;
        QTest::newRow("just two minutes") << 2 << true << false << qint64(2 * minute) << 2;
        QTest::newRow("just under two minutes") << 2 << true << false << qint64(2 * minute - 1) << 1;
        QTest::newRow("one core given") << 1 << true << false << qint64(10 * minute) << 1;
        QTest::newRow("variable bit rate") << 2 << true << true << qint64(10 * minute) << 1;
        QTest::newRow("not a joinable stream") << 2 << false << false << qint64(10 * minute) << 1;
        QTest::newRow("length unknown") << 2 << true << false << qint64(-1) << 1;
    }
    void segmentCount()
    {
        QFETCH(int, cores);
        QFETCH(bool, joinable);
        QFETCH(bool, vbr);
        QFETCH(qint64, samples);
        QFETCH(int, segments);
        const TSegmentQuery query{cores, joinable, vbr, samples, 44100};
        QCOMPARE(SegmentCount(query), segments);
        QCOMPARE(ShouldSegment(query), segments > 1);
    }
};

QTEST_GUILESS_MAIN(TestSegmentPlan)
#include "tst_segmentplan.moc"

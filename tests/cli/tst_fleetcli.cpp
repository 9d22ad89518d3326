// Stations that share one journal, through the tool: each run knows its
// station, runs and export tell them apart, and check judges a station's own
// newest run with the limits that run recorded, on SQLite and PostgreSQL.
// Readers that only read, and check within its timeout.
#include "../journal/PostgresForTests.h"
#include "JournalLocation.h"
#include "WatchStation.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A station of its own (directories, settings) whose images move one pixel
// to the right each: the last of three is 2 pixels from the zero point.
struct FleetStation
{
    WatchStation station;

    FleetStation(const QByteArray &name, const QByteArray &limits)
    {
        TestSupport::writeFile(station.zones, "0;0;19;31;2;2\r\n20;0;39;31;22;2\r\n");
        TestSupport::writeFile(station.settings, TestSupport::readFile(station.settings)
                                                     + (name.isEmpty() ? QByteArray() : "Station=" + name + "\r\n")
                                                     + limits);
        for (int i = 0; i < 3; ++i)
            TestSupport::writeFile(QDir(station.buffer).filePath(QString("img%1.bmp").arg(i)),
                                   WatchStation::image(1 + i, 1));
    }

    int process(const QString &journal, const QStringList &more = {})
    {
        QByteArray out, err;
        const int code = WatchStation::run(QStringList{"process", "--settings", station.settings, "--journal", journal}
                                               + more + QStringList{station.buffer},
                                           &out, &err);
        if (code != 0)
            qWarning("%s", err.constData());
        return code;
    }
};

QString journalFor(const QString &kind, const QTemporaryDir &dir)
{
    return kind == QLatin1String("postgres") ? testPostgres() : dir.filePath(QStringLiteral("fleet.sqlite"));
}

// A name no other test of the session uses in the shared server's journal.
QByteArray uniqueName(const char *prefix)
{
    return prefix + QUuid::createUuid().toByteArray(QUuid::Id128).left(8);
}

QByteArray checkLine(const QStringList &arguments, int *code)
{
    QByteArray out, err;
    *code = WatchStation::run(QStringList{"check"} + arguments, &out, &err);
    return out;
}

} // namespace

class TestFleetCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stationsShareAJournal_data();
    void stationsShareAJournal();
    void checkWithoutLimitsSaysSo();
    void checkOnABusyJournal();
    void checkRefusesItsCommandLine_data();
    void checkRefusesItsCommandLine();
    void checkNamesADamagedJournal();
    void readersOnlyRead_data();
    void readersOnlyRead();
    void selectOnlyRole();
    void passwordNeverShown();
    void exportWritesOnlyWhereItMay();
};

void TestFleetCli::stationsShareAJournal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
}

void TestFleetCli::stationsShareAJournal()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString journal = journalFor(kind, dir);
    KELVARIN_NEED_SERVER(journal);
    const QByteArray a = uniqueName("north-"), b = uniqueName("south-");
    // A alarms at 1.5 pixels; B's limits are far away. B's name comes from the command line.
    FleetStation north(a, "WarningLimit=0.5\r\nAlarmLimit=1.5\r\n");
    FleetStation south(QByteArray(), "WarningLimit=5\r\nAlarmLimit=10\r\n");
    QCOMPARE(north.process(journal), 0);
    QCOMPARE(south.process(journal, {"--station", QString::fromUtf8(b)}), 0);
    QCOMPARE(north.process(journal, {"--out", north.station.dir.filePath("later")}), 0);

    // No settings file: each station is judged by its own newest run and the limits it recorded.
    int code = 0;
    QByteArray line = checkLine({"--journal", journal, "--station", QString::fromUtf8(a)}, &code);
    QCOMPARE(code, 2);
    QVERIFY2(line.startsWith(QByteArray("KELVARIN2 CRITICAL - станция " + a + ", запуск ")), line.constData());
    QVERIFY2(line.contains(", изображение img2.bmp (") && line.endsWith(" | zone1=2;0.5;1.5 zone2=2;0.5;1.5\n"),
             line.constData());
    line = checkLine({"--journal", journal, "--station", QString::fromUtf8(b)}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(line.contains(QByteArray("станция " + b)) && line.contains("смещения в пределах | zone1=2;5;10"), line.constData());
    line = checkLine({"--journal", journal, "--station", "nowhere-" + QString::fromUtf8(a)}, &code);
    QCOMPARE(code, 3);
    QCOMPARE(line, "KELVARIN2 UNKNOWN - в журнале нет ни одного запуска станции nowhere-" + a + "\n");
    // A settings file given replaces the recorded limits; its Station names the station.
    line = checkLine({"--journal", journal, "--settings", south.station.settings, "--station", QString::fromUtf8(a)},
                     &code);
    QCOMPARE(code, 0);

    // runs: the station last; --station lists one station's runs.
    QByteArray out, err;
    QCOMPARE(WatchStation::run({"runs", "--journal", journal, "--station", QString::fromUtf8(a)}, &out, &err), 0);
    QList<QByteArray> runs = out.trimmed().split('\n');
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs.at(0), QByteArray("id\tkind\tbase\tstart\tend\timages\tstation"));
    QVERIFY(runs.at(1).endsWith(QByteArray("\t3\t" + a)) && runs.at(2).endsWith(QByteArray("\t3\t" + a)));

    // export: the station first; one base at two stations asks which one.
    QCOMPARE(WatchStation::run({"export", "--journal", journal, "--station", QString::fromUtf8(b)}, &out, &err), 0);
    QVERIFY(out.startsWith("station,base,number,image,image_time,processed_at,zone,found,x,y,dx,dy,area,mean,"
                           "maximum,threshold,sx,sy,spots\r\n"));
    QCOMPARE(out.count(QByteArray("\r\n" + b + "," + south.station.base().toUtf8() + ",3,img2.bmp,")), 2);
    QCOMPARE(WatchStation::run({"export", "--journal", journal, "--base", "work_0001"}, &out, &err), 2);
    QVERIFY2(err.contains("work_0001 есть у станций ") && err.contains(": укажите --station"), err.constData());
    QCOMPARE(WatchStation::run({"export", "--journal", journal, "--base", "work_0001", "--station",
                                QString::fromUtf8(a), "--format", "json"}, &out, &err), 0);
    QVERIFY(out.startsWith(QByteArray("[\n{\"station\":\"" + a + "\",\"base\":\"" + north.station.base().toUtf8() + "\",")));
}

void TestFleetCli::checkWithoutLimitsSaysSo()
{
    FleetStation station("bare", QByteArray());
    const QString journal = station.station.dir.filePath("j.sqlite");
    QCOMPARE(station.process(journal), 0);
    int code = 0;
    const QByteArray line = checkLine({"--journal", journal, "--station", "bare"}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(line.contains(", пределы не заданы | zone1=2;; zone2=2;;") && !line.contains("в пределах"),
             line.constData());
}

// A writer's lock does not hold up the check (it takes none), and a journal
// that does not answer gives UNKNOWN once the timeout is over.
void TestFleetCli::checkOnABusyJournal()
{
    FleetStation station("busy", "AlarmLimit=1.5\r\n");
    const QString journal = station.station.dir.filePath("j.sqlite");
    QCOMPARE(station.process(journal), 0);
    int code = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(journal);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("BEGIN EXCLUSIVE"));
        QVERIFY(query.exec("DELETE FROM measurements"));
        QCOMPARE(checkLine({"--journal", journal, "--station", "busy", "-t", "5"}, &code).left(20),
                 QByteArray("KELVARIN2 CRITICAL -"));
        QVERIFY(query.exec("ROLLBACK"));
        // Out of the write-ahead log mode, a writer's lock keeps every reader out.
        QVERIFY(query.exec("PRAGMA journal_mode=DELETE"));
        QVERIFY(query.exec("BEGIN EXCLUSIVE"));
        QVERIFY(query.exec("DELETE FROM measurements"));
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(checkLine({"--journal", journal, "--station", "busy", "--timeout", "1"}, &code),
                 QByteArray("KELVARIN2 UNKNOWN - журнал измерений не ответил за 1 с\n"));
        QCOMPARE(code, 3);
        QVERIFY(waited.elapsed() < 20000); // far below the 30-s wait for a lock
        QVERIFY(query.exec("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
}

void TestFleetCli::checkRefusesItsCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QByteArray("неизвестный параметр: --bogus");
    QTest::newRow("age beyond counting")
        << QStringList{"--max-age", "99999999999999999d"}
        << QByteArray("неверное значение --max-age: 99999999999999999d (секунды или число с s, m, h, d)");
    QTest::newRow("no timeout") << QStringList{"-t", "0"}
                                << QByteArray("у параметра --timeout должно быть целое число не меньше 1: 0");
}

void TestFleetCli::checkRefusesItsCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);
    int code = 0;
    QCOMPARE(checkLine(QStringList{"--journal", "/nonexistent/j.sqlite"} + arguments, &code),
             "KELVARIN2 UNKNOWN - " + line + "\n");
    QCOMPARE(code, 3);
}

void TestFleetCli::checkNamesADamagedJournal()
{
    QTemporaryDir dir;
    const QString journal = dir.filePath("j.sqlite");
    TestSupport::writeFile(journal, QByteArray(4096, 'x'));
    int code = 0;
    const QByteArray line = checkLine({"--journal", journal}, &code);
    QCOMPARE(code, 3);
    QVERIFY2(line.startsWith(QByteArray("KELVARIN2 UNKNOWN - Журнал измерений " + journal.toUtf8()
                                        + ": поврежден или не является журналом измерений: ")),
             line.constData());
    QCOMPARE(line.count('\n'), 1);
}

void TestFleetCli::readersOnlyRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::newRow("runs") << QStringList{"runs"} << 0;
    QTest::newRow("export") << QStringList{"export", "--station", "ro"} << 0;
    QTest::newRow("check") << QStringList{"check", "--station", "ro"} << 2;
}

// A journal the reader may not write (another user's, in a folder it may not
// write) is read, and no file is left beside it; as its owner, neither.
void TestFleetCli::readersOnlyRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    FleetStation station("ro", "AlarmLimit=1.5\r\n");
    QTemporaryDir journalDir;
    QVERIFY(QFile::setPermissions(journalDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
    const QString journal = QDir(journalDir.path()).filePath("j.sqlite");
    QCOMPARE(station.process(journal), 0);
    QCOMPARE(QDir(journalDir.path()).entryList(QDir::Files), QStringList{"j.sqlite"});
    QByteArray out, err;
    QCOMPARE(WatchStation::run(arguments + QStringList{"--journal", journal}, &out, &err), code);
    QCOMPARE(QDir(journalDir.path()).entryList(QDir::Files), QStringList{"j.sqlite"});
    const QString runuser = QStandardPaths::findExecutable("runuser");
    if (::geteuid() != 0 || runuser.isEmpty())
        QSKIP("not root: no other user to read the journal as");
    QProcess other;
    other.start(runuser, QStringList{"-u", "nobody", "--", WatchStation::tool()} + arguments
                             + QStringList{"--journal", journal});
    QVERIFY(other.waitForFinished(60000));
    QVERIFY2(other.exitCode() == code, other.readAllStandardError().constData());
    QCOMPARE(QDir(journalDir.path()).entryList(QDir::Files), QStringList{"j.sqlite"});
}

// A role granted only SELECT reads runs, exports and checks.
void TestFleetCli::selectOnlyRole()
{
    const QString server = testPostgres();
    KELVARIN_NEED_SERVER(server);
    const QByteArray name = uniqueName("ro-");
    FleetStation station(name, "AlarmLimit=1.5\r\n");
    QCOMPARE(station.process(server), 0);
    const QString role = QString::fromUtf8(uniqueName("reader_")).replace('-', '_');
    {
        QProcess psql;
        const JournalLocation where = JournalLocation::parse(server);
        const QString sql = QStringLiteral("CREATE ROLE %1 LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1;")
                                .arg(role);
        psql.start(QStandardPaths::findExecutable("psql"),
                   {"-h", where.host, "-U", where.user, "-d", where.database, "-v", "ON_ERROR_STOP=1", "-c", sql});
        QVERIFY(psql.waitForFinished(30000));
        if (psql.exitCode() != 0)
            QFAIL(psql.readAllStandardError().constData());
    }
    QString reader = server;
    reader.replace(QStringLiteral("postgresql://postgres@"), QStringLiteral("postgresql://%1@").arg(role));
    QByteArray out, err;
    QCOMPARE(WatchStation::run({"runs", "--journal", reader, "--station", QString::fromUtf8(name)}, &out, &err), 0);
    QCOMPARE(out.count('\n'), 2);
    QCOMPARE(WatchStation::run({"export", "--journal", reader, "--station", QString::fromUtf8(name)}, &out, &err), 0);
    QCOMPARE(out.count('\n'), 1 + 3 * 2);
    int code = 0;
    QVERIFY(checkLine({"--journal", reader, "--station", QString::fromUtf8(name)}, &code).startsWith("KELVARIN2 CRITICAL"));
}

// A password in a malformed address is never shown: not on stderr, not in the event log, not in check's line.
void TestFleetCli::passwordNeverShown()
{
    FleetStation station("pw", QByteArray());
    const QString url = QStringLiteral("postgresql://kel:s3cret@db.invalid:54x2/fleet");
    QByteArray out, err;
    QCOMPARE(WatchStation::run({"process", "--settings", station.station.settings, "--journal", url,
                                station.station.buffer}, &out, &err), 1);
    QVERIFY2(err.contains("postgresql://kel@db.invalid:54x2/fleet"), err.constData());
    const QByteArray log = TestSupport::readFile(QDir(station.station.work).filePath("kelvarin2-events.log"));
    QVERIFY(!log.isEmpty());
    int code = 0;
    const QByteArray line = checkLine({"--journal", url}, &code);
    QCOMPARE(code, 3);
    for (const QByteArray &text : {out, err, log, line})
        QVERIFY2(!text.contains("s3cret"), text.constData());
}

// What export may not write to, and a disk that refuses its bytes.
void TestFleetCli::exportWritesOnlyWhereItMay()
{
    FleetStation station("out", QByteArray());
    const QString journal = station.station.dir.filePath("j.sqlite");
    QCOMPARE(station.process(journal), 0);
    const QString dir = station.station.dir.path();
    const QString fifo = QDir(dir).filePath("fifo.csv");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString target = QDir(dir).filePath("target.csv");
    TestSupport::writeFile(target, "keep");
    const QString link = QDir(dir).filePath("link.csv");
    QVERIFY(QFile::link(target, link));
    QStringList refused{fifo, link};
    const QString device = QDir(dir).filePath("null.csv");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        refused << device;
    QByteArray out, err;
    for (const QString &path : refused) {
        QCOMPARE(WatchStation::run({"export", "--journal", journal, "--out", path}, &out, &err), 1);
        QVERIFY2(err.contains(QByteArray("kelvarin2-cli: Файл " + path.toUtf8() + " не записан: ")), err.constData());
    }
    QCOMPARE(TestSupport::readFile(target), QByteArray("keep"));
    QCOMPARE(QDir(dir).entryList({".*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
    // "-" is standard output; a full disk behind it is a failure, not a cut file.
    QByteArray csv;
    QCOMPARE(WatchStation::run({"export", "--journal", journal, "--out", "-"}, &csv, &err), 0);
    QCOMPARE(csv.count('\n'), 1 + 3 * 2);
    QProcess full;
    full.setStandardOutputFile("/dev/full");
    full.start(WatchStation::tool(), {"export", "--journal", journal});
    QVERIFY(full.waitForFinished(30000));
    QCOMPARE(full.exitCode(), 1);
    QVERIFY(full.readAllStandardError().contains("kelvarin2-cli: стандартный вывод не записан: "));
}

QTEST_GUILESS_MAIN(TestFleetCli)
#include "tst_fleetcli.moc"

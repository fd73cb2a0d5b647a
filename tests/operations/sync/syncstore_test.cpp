// The sync store against real SQLite files, and the password stores. The
// keyring test runs only inside a private session with a keyring of its own
// (RICORDEL_TEST_KEYRING=1, set by the ctest entry that starts one); every
// other run makes the session bus unreachable, so that the keyring store
// falls back to the run's memory.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest/QtTest>

#include <cstdio>

#include "operations/sync/passwordstore.h"
#include "operations/sync/syncstore.h"
#include "support/tempfolder.h"

namespace {

constexpr char kChildArgument[] = "--write-and-wait";

SyncRecord record(int i, SyncRecord::Role role = SyncRecord::Role::Entry) {
    SyncRecord r;
    r.role = role;
    r.content = {static_cast<ListKind>(i % 3),
                 i % 28 + 1,
                 i % 12 + 1,
                 QStringLiteral("Evento %1").arg(i),
                 i % 3 == 0 ? QStringLiteral("9:05") : QString(),
                 i % 2 == 0};
    r.href = QStringLiteral("/cal/anna/evento-%1.ics").arg(i);
    r.etag = "\"etag-" + QByteArray::number(i) + '"';
    r.uid = "uid-" + QByteArray::number(i);
    // Large enough that a transaction of many records spills into the file
    // before its commit.
    r.ics = "BEGIN:VCALENDAR\r\n" + QByteArray(4000, 'x') + "\r\nEND:VCALENDAR\r\n";
    return r;
}

// Runs a raw statement on the store's file, as a damaged or foreign file
// would have it.
void rawSql(const QString& path, const QStringList& statements) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString& s : statements) QVERIFY2(q.exec(s), qPrintable(s));
    }
    QSqlDatabase::removeDatabase("raw");
}

// The child: commits two records, begins a transaction that writes a
// thousand more and changes the token, says "ready" and waits to be killed.
int writeAndWait(const QString& path) {
    SyncStore store;
    if (store.open(path)) return 2;
    QList<SyncRecord> base{record(1), record(2)};
    if (!store.begin() || !store.setToken("before") || !store.put(base[0]) || !store.put(base[1]) ||
        !store.commit()) {
        return 3;
    }
    if (!store.begin() || !store.setToken("after") || !store.remove(base[0].key)) return 4;
    for (int i = 0; i < 1000; ++i) {
        SyncRecord r = record(100 + i);
        if (!store.put(r)) return 5;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    std::getchar();  // the parent kills us here
    return 6;
}

}  // namespace

class SyncStoreTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void roundTrip() {
        TempFolder folder;
        const QString path = folder.file(kSyncStoreFileName);
        const SyncAccountSettings account{QUrl("https://dav.example.com/cal/anna%40example.com/"),
                                          "anna@example.com", "AB:CD:EF", true};
        QList<SyncRecord> written{record(1), record(2, SyncRecord::Role::Hidden), record(3)};
        written[0].content.message = "L'\"incontro\" con Zoë @ Caffè; '); DROP TABLE records;--";
        written[0].ics = "BEGIN:VEVENT\r\nSUMMARY:Caffè \"sì\"\r\nEND:VEVENT\r\n";
        written[1].content = {};  // hidden: no content
        written[1].etag.clear();  // sent, not yet confirmed
        written[1].reviewOn = QDate(2026, 2, 28);
        written[2].href.clear();
        written[2].content.day = 29;
        written[2].content.month = 2;
        {
            SyncStore store;
            QCOMPARE(store.open(path), std::nullopt);
            QCOMPARE(store.account(), std::nullopt);
            QVERIFY(store.token().isEmpty());
            QVERIFY(store.setAccount(account));
            QVERIFY(store.setToken("http://sabre.io/ns/sync/42"));
            for (SyncRecord& r : written) QVERIFY2(store.put(r), qPrintable(store.lastError()));
            QVERIFY(written[0].key > 0 && written[1].key > written[0].key);
            // A given key replaces its record; a clash of href is refused.
            written[0].content.message = "Spostato";
            QVERIFY(store.put(written[0]));
            SyncRecord clash = record(9);
            clash.href = written[0].href;
            QVERIFY(!store.put(clash));
            QVERIFY(!store.lastError().isEmpty());
            // What the store could not read back is never written.
            SyncRecord noDay = record(10);
            noDay.content.day = 31;
            noDay.content.month = 4;
            QVERIFY(!store.put(noDay));
            QVERIFY(store.remove(written[2].key));
            written.removeLast();
        }
        SyncStore store;
        QCOMPARE(store.open(path), std::nullopt);
        QCOMPARE(store.account(), account);
        QCOMPARE(store.token(), QByteArray("http://sabre.io/ns/sync/42"));
        QCOMPARE(store.records(), written);
        QCOMPARE(store.skippedRecords(), 0);

        // A password typed into the address never reaches the file.
        SyncAccountSettings withPassword = account;
        withPassword.calendar.setPassword("segreta");
        QVERIFY(store.setAccount(withPassword));
        QCOMPARE(store.account()->calendar, account.calendar);
        store.close();
        QVERIFY(!folder.read(kSyncStoreFileName).contains("segreta"));

        QCOMPARE(store.open(path), std::nullopt);
        QVERIFY(store.clear());
        QCOMPARE(store.account(), std::nullopt);
        QVERIFY(store.token().isEmpty());
        QVERIFY(store.records().isEmpty());
        store.close();
        QCOMPARE(store.open(path), std::nullopt);  // still a store of ours
    }

    void rollbackLeavesNothing() {
        TempFolder folder;
        SyncStore store;
        QCOMPARE(store.open(folder.file(kSyncStoreFileName)), std::nullopt);
        SyncRecord kept = record(1);
        QVERIFY(store.put(kept));
        QVERIFY(store.begin());
        SyncRecord dropped = record(2);
        QVERIFY(store.put(dropped));
        QVERIFY(store.remove(kept.key));
        QVERIFY(store.setToken("nuovo"));
        QVERIFY(store.setAccount({QUrl("https://example.com/c/"), "u", {}, false}));
        store.rollback();
        QCOMPARE(store.records(), QList<SyncRecord>{kept});
        QVERIFY(store.token().isEmpty());
        QCOMPARE(store.account(), std::nullopt);
        // Closing with a transaction open drops it too.
        QVERIFY(store.begin());
        QVERIFY(store.put(dropped));
        store.close();
        QCOMPARE(store.open(folder.file(kSyncStoreFileName)), std::nullopt);
        QCOMPARE(store.records(), QList<SyncRecord>{kept});
    }

    void killedInTransactionKeepsLastCommit() {
        TempFolder folder;
        const QString path = folder.file(kSyncStoreFileName);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kChildArgument), path});
        QVERIFY(child.waitForStarted());
        while (!child.canReadLine() && child.state() == QProcess::Running) {
            child.waitForReadyRead(30000);
        }
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        QVERIFY(QFile::exists(path + "-journal"));  // the kill lands in the transaction
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        SyncStore store;
        QCOMPARE(store.open(path), std::nullopt);
        QCOMPARE(store.token(), QByteArray("before"));
        QList<SyncRecord> expected{record(1), record(2)};
        expected[0].key = 1;
        expected[1].key = 2;
        QCOMPARE(store.records(), expected);
        QCOMPARE(store.skippedRecords(), 0);
    }

    void foreignAndDamagedFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a database")
            << QByteArray("BEGIN:VCALENDAR\r\n").repeated(300) << QStringList() << "danneggiato";
        QTest::newRow("another program's database")
            << QByteArray() << QStringList{"CREATE TABLE clienti (nome TEXT)"}
            << "non è un archivio di sincronizzazione di Ricordel";
        QTest::newRow("a later version")
            << QByteArray() << QStringList{"UPDATE meta SET value = 2 WHERE name = 'version'"}
            << "versione più recente";
        QTest::newRow("records table lost")
            << QByteArray() << QStringList{"DROP TABLE records"} << "danneggiato";
    }
    void foreignAndDamagedFilesAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, statements);
        QFETCH(QString, reason);
        TempFolder folder;
        const QString path = folder.file(kSyncStoreFileName);
        if (!bytes.isEmpty()) folder.write(kSyncStoreFileName, bytes);
        if (statements.value(0).startsWith("CREATE")) {
            rawSql(path, statements);
        } else if (!statements.isEmpty()) {
            SyncStore ours;
            QCOMPARE(ours.open(path), std::nullopt);
            ours.close();
            rawSql(path, statements);
        }
        const QByteArray before = folder.read(kSyncStoreFileName);
        SyncStore store;
        const std::optional<QString> refused = store.open(path);
        QVERIFY(refused);
        QVERIFY2(refused->contains(reason), qPrintable(*refused));
        QVERIFY2(refused->contains(path), qPrintable(*refused));
        QVERIFY(!store.isOpen());
        QVERIFY(store.records().isEmpty());
        SyncRecord r = record(1);
        QVERIFY(!store.put(r));
        QCOMPARE(folder.read(kSyncStoreFileName), before);  // left as it was
    }

    void unsoundRowsAreSkipped() {
        TempFolder folder;
        const QString path = folder.file(kSyncStoreFileName);
        {
            SyncStore store;
            QCOMPARE(store.open(path), std::nullopt);
            SyncRecord good = record(1);
            QVERIFY(store.put(good));
        }
        const QString row =
            "INSERT INTO records (role, kind, day, month, message, repeated, "
            "ics, reviewOn) VALUES (%1)";
        const QStringList bad{
            "3, 0, 1, 1, 'x', 0, NULL, NULL",                     // role out of range
            "0, 3, 1, 1, 'x', 0, NULL, NULL",                     // kind out of range
            "0, 0, 30, 2, 'x', 0, NULL, NULL",                    // 30 February
            "0, 0, 0, 0, 'x', 0, NULL, NULL",                     // an entry without a day
            "'uno', 0, 1, 1, 'x', 0, NULL, NULL",                 // a number stored as text
            "0, 0, 1, 1, 'x', 2, NULL, NULL",                     // repeated neither 0 nor 1
            "0, 0, 1, 1, 'x', 0, NULL, '2026-02-30'",             // no such review date
            "0, 0, 1, 1, printf('%.4001c', 'x'), 0, NULL, NULL",  // message too long
            "1, 0, 0, 0, '', 0, zeroblob(4194305), NULL",         // object over 4 MB
        };
        QStringList statements;
        for (const QString& values : bad) statements << row.arg(values);
        rawSql(path, statements);
        SyncStore store;
        QCOMPARE(store.open(path), std::nullopt);
        const QList<SyncRecord> read = store.records();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].content.message, "Evento 1");
        QCOMPARE(store.skippedRecords(), bad.size());
    }

    void passwordStores() {
        // The memory store answers later, never inside the call.
        MemoryPasswordStore memory;
        memory.setKeyring(false);
        std::optional<QString> got;
        bool keyring = true;
        bool answered = false;
        memory.write("anna@https://h/", "pw", [&](bool kept) { keyring = kept; });
        memory.read("anna@https://h/", [&](const std::optional<QString>& p, bool k) {
            got = p;
            keyring = k;
            answered = true;
        });
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
        QCOMPARE(got, QString("pw"));
        QVERIFY(!keyring);

        QCOMPARE(passwordKey("anna@example.com", QUrl("https://anna:segreta@h.it/cal/")),
                 "anna@example.com@https://h.it/cal/");

        // Without a keyring the password lives in memory for this run.
        const bool realKeyring = qEnvironmentVariableIntValue("RICORDEL_TEST_KEYRING") == 1;
        KeychainPasswordStore store;
        const QString key = passwordKey("anna", QUrl("https://dav.example.com/anna/"));
        int written = -1;
        store.write(key, "sì, è lei", [&](bool kept) { written = kept ? 1 : 0; });
        QTRY_VERIFY_WITH_TIMEOUT(written != -1, 30000);
        QCOMPARE(written, realKeyring ? 1 : 0);
        answered = false;
        store.read(key, [&](const std::optional<QString>& p, bool k) {
            got = p;
            keyring = k;
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QCOMPARE(got, QString("sì, è lei"));
        QCOMPARE(keyring, realKeyring);

        // Forgotten in memory and in the keyring; a later store of the same
        // keyring finds nothing.
        answered = false;
        store.forget(key, [&] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        KeychainPasswordStore later;
        answered = false;
        later.read(key, [&](const std::optional<QString>& p, bool k) {
            got = p;
            keyring = k;
            answered = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        QCOMPARE(got, std::nullopt);
        QCOMPARE(keyring, realKeyring);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIntValue("RICORDEL_TEST_KEYRING") != 1) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ricordel-test-bus");
    }
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kChildArgument) == 0) {
        return writeAndWait(QString::fromLocal8Bit(argv[2]));
    }
    SyncStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "syncstore_test.moc"

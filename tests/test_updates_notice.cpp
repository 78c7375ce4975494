/*
 * Drives handle_broadcast_notice through a data table and a few standalone cases, checking which
 * info box it raises and what the seen-notice file holds afterwards. Each row seeds the seen file
 * with write_seen_file, calls the handler with a notice object and a language, then compares the
 * boxes gathered by a RecordingPrompter and the bytes read back with read_seen_file. init wipes
 * and recreates the app folder before every test and row, so no row sees another's file. Both
 * helpers wait for background saves first, so they never race a save the handler queued.
 */
#include "common/appdir.h"
#include "common/filewriter.h"
#include "support/fakes.h"
#include "support/filecases.h"
#include "support/testenv.h"
#include "updates/notice.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// JSON written with single quotes, for readable tables.
JsonValue j(const char* text)
{
    // Every single quote becomes a double quote before parsing, so a table string cannot hold a
    // literal apostrophe; value() assumes the parse succeeds, so a malformed table entry fails
    // right here.
    return parse_json_answer(QByteArray(text).replace('\'', '"')).value();
}

// A null array means "no file".
QByteArray read_seen_file()
{
    // Waiting first lets a save queued by the handler land before reading; without it the
    // comparison could see the old contents.
    wait_for_background_saves();
    QFile f(seen_notice_path());
    // Any open failure, whether the file is absent or a folder stands in its place, yields a null
    // array, which the table reads as "no file".
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = f.readAll();
    // readAll may hand back a null array for an empty file; replacing it with an empty non-null
    // one keeps "empty file" distinct from "no file".
    if (data.isNull())
        data = QByteArray("");
    return data;
}

void write_seen_file(const QByteArray& data)
{
    // A null row value means the row starts with no seen file, so nothing is written; init has
    // already removed any earlier one.
    if (data.isNull())
        return;
    wait_for_background_saves();
    QFile f(seen_notice_path());
    // Truncate keeps a shorter seeded id from leaving stray bytes behind.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestUpdatesNotice : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so the seen file and any folder left by
    // one case never reach the next.
    void init()
    {
        wait_for_background_saves();
        QDir(app_dir()).removeRecursively();
        QVERIFY(ensure_app_dir());
    }

    void notice_data()
    {
        QTest::addColumn<JsonValue>("notice");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QByteArray>("stored");   // seen file before; null: no file
        // A null title means no box is expected; a non-null one, even empty, means exactly one
        // info box with this title and message.
        QTest::addColumn<QString>("title");       // expected box title; null: no box
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("after");    // seen file after; null: no file

        // A default-constructed array is null, standing for "no file" both before and after.
        const QByteArray none;
        QTest::newRow("first notice shown and stored") << j("{'id':'n1','title':'T','message':'M'}") << "English"
                                                       << none << "T" << "M" << QByteArray("n1");
        // The stored id matches the notice id, so nothing is shown and the file is left as it was.
        QTest::newRow("same id not shown again") << j("{'id':'n1','message':'M'}") << "Mizo" << QByteArray("n1")
                                                 << QString() << QString() << QByteArray("n1");
        QTest::newRow("new id replaces the stored one")
            << j("{'id':'n2','message':'M'}") << "Mizo" << QByteArray("n1") << "Notice" << "M" << QByteArray("n2");
        QTest::newRow("id missing never shown") << j("{'message':'M'}") << "Mizo" << QByteArray("old") << QString()
                                                << QString() << QByteArray("old");
        // These rows expect the text "0", the number 0 and, below, -0 to count as no id, while
        // "00" and 0.0 are shown, so the skip depends on the id's written form and not on its
        // truth.
        QTest::newRow("id text 0 never shown") << j("{'id':'0','message':'M'}") << "Mizo" << none << QString()
                                               << QString() << none;
        QTest::newRow("id number 0 never shown") << j("{'id':0,'message':'M'}") << "Mizo" << none << QString()
                                                 << QString() << none;
        QTest::newRow("id 00 shown") << j("{'id':'00','message':'M'}") << "Mizo" << none << "Notice" << "M"
                                     << QByteArray("00");
        QTest::newRow("id 0.0 shown") << j("{'id':0.0,'message':'M'}") << "Mizo" << none << "Notice" << "M"
                                      << QByteArray("0.0");
        QTest::newRow("id a number") << j("{'id':17,'message':'M'}") << "Mizo" << none << "Notice" << "M"
                                     << QByteArray("17");
        // An id outside ASCII is written to the file as its UTF-8 bytes.
        QTest::newRow("id outside ASCII stored as UTF-8")
            << j("{'id':'\\u0127\\u0939','message':'M'}") << "Mizo" << none << "Notice" << "M"
            << QByteArray("\xC4\xA7\xE0\xA4\xB9");
        // The stored text is compared after trimming surrounding line ends, blanks and the
        // separators in the later row, yet the file stays byte for byte as it was because nothing
        // is written when nothing is shown.
        QTest::newRow("stored id with a line end matches") << j("{'id':'n1','message':'M'}") << "Mizo"
                                                           << QByteArray("n1\r\n") << QString() << QString()
                                                           << QByteArray("n1\r\n");
        QTest::newRow("stored id with blanks matches") << j("{'id':'n1','message':'M'}") << "Mizo"
                                                       << QByteArray("  n1 \t") << QString() << QString()
                                                       << QByteArray("  n1 \t");
        // The notice id keeps its blanks while the stored one is trimmed, so " n1 " never matches
        // what was saved and the box returns at every start.
        QTest::newRow("id with blanks stored raw, shown again")
            << j("{'id':' n1 ','message':'M'}") << "Mizo" << QByteArray(" n1 ") << "Notice" << "M"
            << QByteArray(" n1 ");
        // Stored bytes that are not valid UTF-8, whether a bad byte or a cut sequence, count as no
        // stored id, so the box shows and the file is rewritten with the new id alone.
        QTest::newRow("stored file not UTF-8 counts as nothing stored")
            << j("{'id':'n1','message':'M'}") << "Mizo" << QByteArray("n1\xFF") << "Notice" << "M"
            << QByteArray("n1");
        QTest::newRow("stored file cut inside a sequence counts as nothing stored")
            << j("{'id':'n1','message':'M'}") << "Mizo" << QByteArray("n1\xE2\x82") << "Notice" << "M"
            << QByteArray("n1");
        QTest::newRow("stored id with information separators matches")
            << j("{'id':'n1','message':'M'}") << "Mizo" << QByteArray("\x1cn1\x1f\xE3\x80\x80") << QString()
            << QString() << QByteArray("\x1cn1\x1f\xE3\x80\x80");
        // U+FEFF is not trimmed from the stored text, so "n1" does not match it and the file is
        // rewritten without it.
        QTest::newRow("stored U+FEFF is part of the id") << j("{'id':'n1','message':'M'}") << "Mizo"
                                                       << QByteArray("\xEF\xBB\xBFn1") << "Notice" << "M"
                                                       << QByteArray("n1");
        QTest::newRow("id starting with U+FEFF matches the stored one")
            << j("{'id':'\\ufeffn1','message':'M'}") << "Mizo" << QByteArray("\xEF\xBB\xBFn1") << QString()
            << QString() << QByteArray("\xEF\xBB\xBFn1");
        QTest::newRow("id starting with U+FEFF stored with it")
            << j("{'id':'\\ufeffn1','message':'M'}") << "Mizo" << QByteArray("n1") << "Notice" << "M"
            << QByteArray("\xEF\xBB\xBFn1");
        // Integer ids beyond 64 bits keep every digit, so two such ids a double could not tell
        // apart still count as different.
        QTest::newRow("id beyond 64 bits stored with its digits")
            << j("{'id':99999999999999999999,'message':'M'}") << "Mizo" << none << "Notice" << "M"
            << QByteArray("99999999999999999999");
        QTest::newRow("a later id beyond 64 bits is another id")
            << j("{'id':100000000000000000000,'message':'M'}") << "Mizo" << QByteArray("99999999999999999999")
            << "Notice" << "M" << QByteArray("100000000000000000000");
        QTest::newRow("id -0 is 0, never shown") << j("{'id':-0,'message':'M'}") << "Mizo" << none << QString()
                                                << QString() << none;
        // 1e400 overflows a double, and the id written is "inf".
        QTest::newRow("id 1e400 shown as inf") << j("{'id':1e400,'message':'M'}") << "Mizo" << none << "Notice" << "M"
                                              << QByteArray("inf");
        // An id with an unpaired surrogate cannot be saved as UTF-8, so the box still shows while
        // the old file stays untouched.
        QTest::newRow("id with an unpaired surrogate cannot be stored")
            << j("{'id':'n\\ud800','message':'M'}") << "Mizo" << QByteArray("old") << "Notice" << "M"
            << QByteArray("old");
        // A missing or empty message, or the number 0, shows nothing and stores nothing; the text
        // "0" is shown normally.
        QTest::newRow("message missing") << j("{'id':'n1','title':'T'}") << "Mizo" << QByteArray("old")
                                         << QString() << QString() << QByteArray("old");
        QTest::newRow("message empty") << j("{'id':'n1','message':''}") << "Mizo" << QByteArray("old") << QString()
                                       << QString() << QByteArray("old");
        QTest::newRow("message the number 0") << j("{'id':'n1','message':0}") << "Mizo" << none << QString()
                                              << QString() << none;
        QTest::newRow("message the text 0 is shown") << j("{'id':'n1','message':'0'}") << "Mizo" << none
                                                     << "Notice" << "0" << QByteArray("n1");
        // Text is taken from the user's language entry first; an empty entry falls back on the
        // Mizo entry, then on the top level.
        QTest::newRow("entry of the user's language")
            << j("{'id':'n1','title':'T','message':'M','English':{'title':'ET','message':'EM'},"
                 "'Mizo':{'title':'ZT','message':'ZM'}}")
            << "English" << none << "ET" << "EM" << QByteArray("n1");
        QTest::newRow("empty entry falls back on Mizo")
            << j("{'id':'n1','title':'T','message':'M','English':{},'Mizo':{'title':'ZT','message':'ZM'}}")
            << "English" << none << "ZT" << "ZM" << QByteArray("n1");
        QTest::newRow("empty entry and no Mizo: top level")
            << j("{'id':'n1','title':'T','message':'M','English':{}}") << "English" << none << "T" << "M"
            << QByteArray("n1");
        // An entry with a title but no message shows nothing at all rather than falling back on
        // Mizo or the top level.
        QTest::newRow("entry with title only shows nothing")
            << j("{'id':'n1','title':'T','message':'M','English':{'title':'ET'},'Mizo':{'message':'ZM'}}")
            << "English" << none << QString() << QString() << none;
        // An entry that is not an object is ignored together with the Mizo entry, leaving only the
        // top level.
        QTest::newRow("entry a text: top level, Mizo ignored")
            << j("{'id':'n1','title':'T','message':'M','English':'hello','Mizo':{'title':'ZT','message':'ZM'}}")
            << "English" << none << "T" << "M" << QByteArray("n1");
        QTest::newRow("entry without title is titled Notice")
            << j("{'id':'n1','title':'T','message':'M','Hindi':{'message':'HM'}}") << "Hindi" << none << "Notice"
            << "HM" << QByteArray("n1");
        QTest::newRow("no entries: top level in any language")
            << j("{'id':'n1','title':'T','message':'M'}") << "Hindi" << none << "T" << "M" << QByteArray("n1");
        // For a Mizo user an empty Mizo entry leads to no box, even though the top level has a
        // message.
        QTest::newRow("Mizo user with an empty Mizo entry")
            << j("{'id':'n1','title':'T','message':'M','Mizo':{}}") << "Mizo" << none << QString() << QString()
            << none;
        // The id is read from the top level only, so an id inside a language entry does not make
        // the notice showable.
        QTest::newRow("id taken from the top level only")
            << j("{'message':'M','English':{'id':'e1','message':'EM'}}") << "English" << none << QString()
            << QString() << none;
        // A null title is shown as an empty title, not replaced by the default "Notice".
        QTest::newRow("title null shown empty") << j("{'id':'n1','title':null,'message':'M'}") << "Mizo" << none
                                                << "" << "M" << QByteArray("n1");
    }
    void notice()
    {
        QFETCH(JsonValue, notice);
        QFETCH(QString, lang);
        QFETCH(QByteArray, stored);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QByteArray, after);

        write_seen_file(stored);
        RecordingPrompter boxes;
        // The parent is null; the assertions read the boxes that the RecordingPrompter on the line
        // above gathered during this call.
        handle_broadcast_notice(nullptr, notice, lang);

        if (title.isNull()) {
            QCOMPARE(boxes.boxes.size(), 0);
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().kind, QStringLiteral("info"));
            QCOMPARE(boxes.boxes.first().title, title);
            QCOMPARE(boxes.boxes.first().text, message);
        }
        // QCOMPARE treats a null and an empty QByteArray as equal, so the second comparison
        // separately checks that "no file" and "empty file" are told apart.
        QCOMPARE(read_seen_file(), after);
        QCOMPARE(read_seen_file().isNull(), after.isNull());
    }

    // After the first call the file holds " n1", which trims to "n1" and does not match the
    // untrimmed notice id, so the second call shows the box again.
    void id_with_blanks_is_shown_at_every_start()
    {
        RecordingPrompter boxes;
        const JsonValue notice = j("{'id':' n1','message':'M'}");
        handle_broadcast_notice(nullptr, notice, "Mizo");
        handle_broadcast_notice(nullptr, notice, "Mizo");
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(read_seen_file(), QByteArray(" n1"));
    }

    // With no app folder the box still shows but nothing is created, so the id is never saved and
    // the same notice appears on the next call.
    void missing_data_folder_shows_the_box_and_creates_nothing()
    {
        QVERIFY(QDir(app_dir()).removeRecursively());
        RecordingPrompter boxes;
        handle_broadcast_notice(nullptr, j("{'id':'n1','message':'M'}"), "Mizo");
        QCOMPARE(boxes.boxes.size(), 1);
        wait_for_background_saves();
        QVERIFY(!QFileInfo::exists(app_dir()));
        // Still pending: shown again next time.
        handle_broadcast_notice(nullptr, j("{'id':'n1','message':'M'}"), "Mizo");
        QCOMPARE(boxes.boxes.size(), 2);
    }

    void unreadable_seen_file_counts_as_nothing_stored()
    {
        // A folder where the file should be: neither read nor replaced, and the box still shows.
        QVERIFY(QDir().mkpath(seen_notice_path()));
        RecordingPrompter boxes;
        handle_broadcast_notice(nullptr, j("{'id':'n1','message':'M'}"), "Mizo");
        QCOMPARE(boxes.boxes.size(), 1);
        wait_for_background_saves();
        // The folder standing at the file's path is neither removed nor replaced by a file.
        QVERIFY(QFileInfo(seen_notice_path()).isDir());
    }

    void stored_id_keeps_the_file_as_the_user_keeps_it_data() { add_file_case_rows(); }
    // Rows come from add_file_case_rows; for each one, check_file_case runs
    // write_last_notice_id("n2") against the seen-notice path and expects "n2".
    void stored_id_keeps_the_file_as_the_user_keeps_it()
    {
        check_file_case(seen_notice_path(), [] { write_last_notice_id("n2"); }, "n2");
    }
};

SORVANE_TEST_MAIN(TestUpdatesNotice)
#include "test_updates_notice.moc"

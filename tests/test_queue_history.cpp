/*
 * Tests the queue-history helpers. serialize_queue_history writes tasks as indented JSON with CRLF
 * line ends, and parse_queue_history reads them back, loading nothing for a malformed file and
 * stopping at the first bad element. next_task_id picks the id after the largest, row_title names
 * a row, and the two status predicates decide which rows may start or resume. describe() flattens
 * tasks into pipe-separated rows, so whole lists compare as text and print readably on failure.
 * The last test saves through a SorvaneApp against the shared file cases.
 */
#include "app/sorvaneapp.h"
#include "common/appdir.h"
#include "queue/downloadtask.h"
#include "support/filecases.h"
#include "support/testenv.h"

#include <QDir>
#include <QTest>

// Registers the task list type with Qt's meta-type system.
Q_DECLARE_METATYPE(std::vector<DownloadTask>)

namespace {

// Defaults: 720p, English subtitles, status Queued, progress 0%, a fixed save path and no file.
DownloadTask task(qint64 id, const QString& url = QStringLiteral("https://a.example/v"))
{
    return {id, url, QStringLiteral("720p (HD)"), QStringLiteral("English Subtitle"), QStringLiteral("Queued"),
            QStringLiteral("0%"), QStringLiteral("C:/Videos"), QString()};
}

// Fields in declaration order, one task per line. An empty list gives an empty string, which the
// load rows use to mean "nothing loaded".
QString describe(const std::vector<DownloadTask>& tasks)
{
    QStringList out;
    for (const DownloadTask& t : tasks)
        out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(t.id)
                   .arg(t.url, t.quality, t.subtitle_choice, t.status, t.progress, t.save_path, t.filepath);
    return out.join('\n');
}

// One stored element with the given members, in JSON text.
QByteArray element(qint64 id, const QByteArray& extra = {})
{
    // Holds only id, a url of "u" followed by the id, quality and save_path; extra must begin with
    // a comma. Other fields are left out so the loader's defaults show.
    return "{\"id\": " + QByteArray::number(id)
           + ", \"url\": \"u" + QByteArray::number(id) + "\", \"quality\": \"q\", \"save_path\": \"s\"" + extra + "}";
}

} // namespace

class TestQueueHistory : public QObject
{
    Q_OBJECT
private slots:
    void exact_file_form()
    {
        DownloadTask a = task(1);
        a.status = QStringLiteral("Completed");
        a.progress = QStringLiteral("100%");
        a.filepath = QStringLiteral("C:\\Videos\\clip.mp4");
        DownloadTask b = task(7, QStringLiteral("https://b.example/\"q\"?x=1&y=\x01\x1f\x7f"));
        b.save_path = QString::fromUtf8("D:\\Видео\\下载 🎬\n\r\t\b\f/");
        const QByteArray expected =
            "[\r\n"
            "  {\r\n"
            "    \"id\": 1,\r\n"
            "    \"url\": \"https://a.example/v\",\r\n"
            "    \"quality\": \"720p (HD)\",\r\n"
            "    \"subtitle_choice\": \"English Subtitle\",\r\n"
            "    \"status\": \"Completed\",\r\n"
            "    \"progress\": \"100%\",\r\n"
            "    \"save_path\": \"C:/Videos\",\r\n"
            "    \"filepath\": \"C:\\\\Videos\\\\clip.mp4\"\r\n"
            "  },\r\n"
            "  {\r\n"
            "    \"id\": 7,\r\n"
            "    \"url\": \"https://b.example/\\\"q\\\"?x=1&y=\\u0001\\u001f\x7f\",\r\n"
            "    \"quality\": \"720p (HD)\",\r\n"
            "    \"subtitle_choice\": \"English Subtitle\",\r\n"
            "    \"status\": \"Queued\",\r\n"
            "    \"progress\": \"0%\",\r\n"
            "    \"save_path\": \"D:\\\\\xd0\x92\xd0\xb8\xd0\xb4\xd0\xb5\xd0\xbe\\\\\xe4\xb8\x8b\xe8\xbd\xbd "
            "\xf0\x9f\x8e\xac\\n\\r\\t\\b\\f/\",\r\n"
            "    \"filepath\": \"\"\r\n"
            "  }\r\n"
            "]";
        QCOMPARE(serialize_queue_history({a, b}), expected);
        // An empty list is written as "[]" with no line breaks.
        QCOMPARE(serialize_queue_history({}), QByteArray("[]"));
    }

    void round_trip_keeps_every_field()
    {
        DownloadTask a = task(3, QString::fromUtf8("https://例え.jp/動画?a=\"b\"\\c"));
        a.save_path = QString::fromUtf8("/home/zoë/Vidéos d'été/कॉपी");
        a.filepath = QString::fromUtf8("/home/zoë/🎬 \t\x02.mp4");
        // An empty subtitle choice must come back empty, not replaced by a default.
        a.subtitle_choice = QString();
        a.status = QStringLiteral("Error");
        DownloadTask b = task(12);
        // A U+FEFF is a character like any other, also at the start of a text.
        const QString feff(QChar(0xFEFF));
        // Every text field of c begins with U+FEFF, which must survive as text rather than be
        // dropped as a byte-order mark.
        DownloadTask c = {13, feff + "https://c.example/", feff, feff + "x", feff + "Queued", feff,
                          feff + "/home", feff + "/home/" + feff + ".mp4"};
        const std::vector<DownloadTask> tasks = {a, b, c};
        QCOMPARE(describe(parse_queue_history(serialize_queue_history(tasks))), describe(tasks));
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        // The expected rows for element(1) and element(2) after defaults fill the missing
        // subtitle, status, progress and file.
        const QString one = QStringLiteral("1|u1|q|English Subtitle|Queued|0%|s|");
        const QString two = QStringLiteral("2|u2|q|English Subtitle|Queued|0%|s|");

        // Any file that is not a JSON array, or is empty, loads nothing.
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("empty array") << QByteArray("[]") << QString();
        QTest::newRow("object") << QByteArray("{\"id\": 1}") << QString();
        QTest::newRow("number") << QByteArray("42") << QString();
        QTest::newRow("text") << QByteArray("\"[]\"") << QString();
        QTest::newRow("null") << QByteArray("null") << QString();
        QTest::newRow("not json") << QByteArray("[{\"id\": 1,") << QString();
        // A byte-order mark before the array makes the whole file unreadable, so nothing loads.
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF[" + element(1) + "]" << QString();
        QTest::newRow("invalid utf-8") << "[" + element(1, ", \"filepath\": \"\xff\"") + "]" << QString();
        // Missing optional keys take the defaults shown in one.
        QTest::newRow("defaults for missing keys") << "[" + element(1) + "]" << one;
        QTest::newRow("U+FEFF at the start of texts kept")
            << "[" + element(1, ", \"filepath\": \"\xEF\xBB\xBF" "f\", \"status\": \"\\ufeffQueued\"") + "]"
            << QStringLiteral("1|u1|q|English Subtitle|") + QChar(0xFEFF) + "Queued|0%|s|"
                   + QChar(0xFEFF) + "f";
        QTest::newRow("keys in any order, extra keys dropped")
            << QByteArray("[{\"save_path\": \"s\", \"extra\": [1], \"quality\": \"q\", \"url\": \"u1\", \"id\": 1}]") << one;
        // Keys present with empty text keep that empty text instead of taking defaults.
        QTest::newRow("present empty values stay")
            << "[" + element(1, ", \"subtitle_choice\": \"\", \"progress\": \"\", \"status\": \"\"") + "]"
            << QStringLiteral("1|u1|q||||s|");
        // Exact-case running statuses, including the decorated Downloading text, come back Paused
        // with their progress kept. Lower-case forms and Interrupted stay as written.
        QTest::newRow("running statuses come back paused")
            << "[" + element(1, ", \"status\": \"Starting...\", \"progress\": \"40.0%\"") + ","
                   + element(2, ", \"status\": \"\xe2\x9c\x93 Downloading \xe2\x80\xa2 2 MB/s\"") + ","
                   + element(3, ", \"status\": \"starting...\"") + ","
                   + element(4, ", \"status\": \"downloading\"") + ","
                   + element(5, ", \"status\": \"Interrupted\"") + "]"
            << QStringLiteral("1|u1|q|English Subtitle|Paused|40.0%|s|\n"
                              "2|u2|q|English Subtitle|Paused|0%|s|\n"
                              "3|u3|q|English Subtitle|starting...|0%|s|\n"
                              "4|u4|q|English Subtitle|downloading|0%|s|\n"
                              "5|u5|q|English Subtitle|Interrupted|0%|s|");
        // Loading stops at the first bad element: element 4 after the bad third is lost too, and
        // the rows below follow the same rule.
        QTest::newRow("third lacks url: first two kept")
            << "[" + element(1) + "," + element(2) + ",{\"id\": 3, \"quality\": \"q\", \"save_path\": \"s\"},"
                   + element(4) + "]"
            << one + '\n' + two;
        QTest::newRow("element not an object") << "[" + element(1) + ", [1], " + element(2) + "]" << one;
        QTest::newRow("status not text") << "[" + element(1) + "," + element(2, ", \"status\": 5") + "]" << one;
        QTest::newRow("status null") << "[" + element(1) + "," + element(2, ", \"status\": null") + "]" << one;
        QTest::newRow("id not an integer") << "[" + element(1) + ",{\"id\": 2.5, \"url\": \"u\", \"quality\": \"q\", "
                                                                 "\"save_path\": \"s\"}]"
                                           << one;
        QTest::newRow("id as text") << "[" + element(1) + ",{\"id\": \"2\", \"url\": \"u\", \"quality\": \"q\", "
                                                          "\"save_path\": \"s\"}]"
                                    << one;
        // 18446744073709551615 is 2^64 − 1, beyond the qint64 range.
        QTest::newRow("id too large") << "[" + element(1) + ",{\"id\": 18446744073709551615, \"url\": \"u\", "
                                                            "\"quality\": \"q\", \"save_path\": \"s\"}]"
                                      << one;
        // Every id the program can write comes back, up to the top of the range.
        QTest::newRow("ids beyond 2^53 up to the top")
            << "[" + element(9007199254740992) + "," + element(9223372036854775807) + "]"
            << QStringLiteral("9007199254740992|u9007199254740992|q|English Subtitle|Queued|0%|s|\n"
                              "9223372036854775807|u9223372036854775807|q|English Subtitle|Queued|0%|s|");
        // Negative ids are accepted as they stand.
        QTest::newRow("negative id") << "[" + element(-4) + "]" << QStringLiteral("-4|u-4|q|English Subtitle|Queued|0%|s|");
        QTest::newRow("text field holding a number") << "[" + element(1) + "," + element(2, ", \"filepath\": 3") + "]"
                                                     << one;
        QTest::newRow("required text null")
            << "[" + element(1) + ",{\"id\": 2, \"url\": null, \"quality\": \"q\", \"save_path\": \"s\"}]" << one;
        // The repeated id 1 stops the load there, keeping the two elements before it.
        QTest::newRow("duplicate id ends the load") << "[" + element(1) + "," + element(2) + "," + element(1) + "]"
                                                    << one + '\n' + two;
        // Thirteen elements all load: the loader sets no cap on their number.
        QTest::newRow("more than a full queue is kept whole")
            << "[" + element(1) + "," + element(2) + "," + element(3) + "," + element(4) + "," + element(5) + ","
                   + element(6) + "," + element(7) + "," + element(8) + "," + element(9) + "," + element(10) + ","
                   + element(11) + "," + element(12) + "," + element(13) + "]"
            << [] {
                   QStringList rows;
                   for (int i = 1; i <= 13; ++i)
                       rows << QStringLiteral("%1|u%1|q|English Subtitle|Queued|0%|s|").arg(i);
                   return rows.join('\n');
               }();
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QCOMPARE(describe(parse_queue_history(file)), expected);
    }

    void next_id_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<qint64>("expected");
        // The next id is one above the largest present, not the count or the last one; for
        // example, {9, 4} gives 10, and gaps are never refilled.
        QTest::newRow("empty queue") << QList<qint64>{} << qint64(1);
        QTest::newRow("1 2 3") << QList<qint64>{1, 2, 3} << qint64(4);
        QTest::newRow("first removed") << QList<qint64>{2, 3} << qint64(4);
        QTest::newRow("last removed") << QList<qint64>{1, 2} << qint64(3);
        QTest::newRow("restored 2 and 5") << QList<qint64>{2, 5} << qint64(6);
        QTest::newRow("largest not last") << QList<qint64>{9, 4} << qint64(10);
        QTest::newRow("just below the top") << QList<qint64>{9223372036854775806} << qint64(9223372036854775807);
        // Nothing above the top: no id at all (0 here), never a wrapped one.
        QTest::newRow("at the top") << QList<qint64>{5, 9223372036854775807} << qint64(0);
    }
    void next_id()
    {
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, expected);
        std::vector<DownloadTask> tasks;
        for (qint64 id : ids)
            tasks.push_back(task(id));
        // value_or(0) turns "no id" into 0 for the comparison.
        QCOMPARE(next_task_id(tasks).value_or(0), expected);
    }

    void title_data()
    {
        QTest::addColumn<QString>("filepath");
        QTest::addColumn<QString>("expected");
        // The title is the text after the last slash or backslash. With no file the URL is shown,
        // and a trailing separator gives empty text.
        QTest::newRow("no file: the link") << QString() << QStringLiteral("https://a.example/v");
        QTest::newRow("windows path") << QStringLiteral("C:\\Videos\\clip.mp4") << QStringLiteral("clip.mp4");
        QTest::newRow("unix path") << QStringLiteral("/home/u/Videos/a b.mp3") << QStringLiteral("a b.mp3");
        QTest::newRow("mixed separators") << QStringLiteral("C:/x\\y/z.mkv") << QStringLiteral("z.mkv");
        QTest::newRow("bare name") << QStringLiteral("clip.mp4") << QStringLiteral("clip.mp4");
        QTest::newRow("trailing separator") << QStringLiteral("C:\\Videos\\") << QString();
    }
    void title()
    {
        QFETCH(QString, filepath);
        QFETCH(QString, expected);
        DownloadTask t = task(1);
        t.filepath = filepath;
        QCOMPARE(row_title(t), expected);
    }

    void restartable_statuses_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("start_all");
        QTest::addColumn<bool>("resume");
        // Matching is exact and case-sensitive. Stopped can be resumed but is skipped by
        // start-all, and Completed and Starting... allow neither.
        QTest::newRow("Queued") << "Queued" << true << true;
        QTest::newRow("Error") << "Error" << true << true;
        QTest::newRow("Interrupted") << "Interrupted" << true << true;
        QTest::newRow("Paused") << "Paused" << true << true;
        QTest::newRow("Stopped") << "Stopped" << false << true;
        QTest::newRow("Completed") << "Completed" << false << false;
        QTest::newRow("Starting...") << "Starting..." << false << false;
        QTest::newRow("letter case differs") << "paused" << false << false;
        QTest::newRow("own text") << "Whatever" << false << false;
    }
    void restartable_statuses()
    {
        QFETCH(QString, status);
        QFETCH(bool, start_all);
        QFETCH(bool, resume);
        QCOMPARE(is_start_all_status(status), start_all);
        QCOMPARE(is_resumable_status(status), resume);
    }

    // The rows come from the shared file-case support.
    void saves_keep_the_file_as_the_user_keeps_it_data() { add_file_case_rows(); }
    void saves_keep_the_file_as_the_user_keeps_it()
    {
        SorvaneApp app;
        // An empty queue saves as "[]" to queue_history.json under app_dir(); check_file_case runs
        // that save for each prepared state of the file.
        check_file_case(QDir(app_dir()).filePath("queue_history.json"), [&] { app.save_queue_history(); }, "[]");
    }
};

SORVANE_TEST_MAIN(TestQueueHistory)
#include "test_queue_history.moc"

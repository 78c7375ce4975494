/*
 * Tests the helpers that read yt-dlp's output. progress_texts turns one progress record into
 * display strings and a fraction, segment_values spreads a fraction over eight bar values,
 * LineBuffer splits raw bytes into lines under a length cap, and parse_ytdlp_line sorts a line
 * into progress, final path or other. Rows feed in JSON records or raw byte lines and compare the
 * exact text produced, so any change in rounding or formatting shows up here. The line prefixes
 * are the same constants the argument builder tells yt-dlp to print.
 */
#include "queue/downloadoptions.h"
#include "queue/linebuffer.h"
#include "queue/progress.h"
#include "queue/ytdlpoutput.h"
#include "support/testenv.h"

#include <QTest>

#include <nlohmann/json.hpp>

class TestQueueProgress : public QObject
{
    Q_OBJECT
private slots:
    // The first group of rows shares 1048576 of 4194304 bytes, so only speed and eta vary; 25.0%,
    // 1.0 MB / 4.0 MB and 0.25 all follow from that ratio.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("fraction");
        const QByteArray base = R"("status": "downloading", "downloaded_bytes": 1048576, "total_bytes": 4194304)";
        auto rec = [&](const QByteArray& extra) { return "{" + base + extra + "}"; };

        // Speeds of at least 1048576 B/s are written in MB/s with one decimal, and slower ones in
        // whole KB/s. 1048575 / 1024 is just under 1024, so it rounds up to 1024 KB/s rather than
        // switching units.
        QTest::newRow("1048576 B/s") << rec(R"(, "speed": 1048576)") << "1.0 MB/s" << "--:--" << "25.0%"
                                     << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("1048575 B/s") << rec(R"(, "speed": 1048575)") << "1024 KB/s" << "--:--" << "25.0%"
                                     << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("fractional speed") << rec(R"(, "speed": 1572864.5)") << "1.5 MB/s" << "--:--" << "25.0%"
                                          << "1.0 MB / 4.0 MB" << 0.25;
        // 512 / 1024 = 0.5 rounds to 0, and 1536 / 1024 = 1.5 rounds to 2, so ties go to the even
        // number.
        QTest::newRow("512 B/s rounds half to even") << rec(R"(, "speed": 512)") << "0 KB/s" << "--:--" << "25.0%"
                                                     << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("1536 B/s rounds half to even") << rec(R"(, "speed": 1536)") << "2 KB/s" << "--:--" << "25.0%"
                                                      << "1.0 MB / 4.0 MB" << 0.25;
        // A speed that is null, zero, negative or not a number gives the placeholder.
        QTest::newRow("speed null") << rec(R"(, "speed": null)") << "-- MB/s" << "--:--" << "25.0%"
                                    << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("speed zero") << rec(R"(, "speed": 0)") << "-- MB/s" << "--:--" << "25.0%"
                                    << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("speed negative") << rec(R"(, "speed": -5)") << "-- MB/s" << "--:--" << "25.0%"
                                        << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("speed text") << rec(R"(, "speed": "fast")") << "-- MB/s" << "--:--" << "25.0%"
                                    << "1.0 MB / 4.0 MB" << 0.25;
        // Eta is shown as MM:SS below one hour and as HH:MM:SS from 3600 s on. Fractions of a
        // second are cut off, so 2.9 gives 00:02, and hours are not capped at two digits.
        QTest::newRow("eta 59") << rec(R"(, "eta": 59)") << "-- MB/s" << "00:59" << "25.0%" << "1.0 MB / 4.0 MB"
                                << 0.25;
        QTest::newRow("eta 3599") << rec(R"(, "eta": 3599)") << "-- MB/s" << "59:59" << "25.0%" << "1.0 MB / 4.0 MB"
                                  << 0.25;
        QTest::newRow("eta 3600") << rec(R"(, "eta": 3600)") << "-- MB/s" << "01:00:00" << "25.0%"
                                  << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("eta 2.9") << rec(R"(, "eta": 2.9)") << "-- MB/s" << "00:02" << "25.0%" << "1.0 MB / 4.0 MB"
                                 << 0.25;
        // 0.5 s is positive and shows 00:00, while exactly zero, a negative value, null or a
        // boolean gives --:--.
        QTest::newRow("eta 0.5") << rec(R"(, "eta": 0.5)") << "-- MB/s" << "00:00" << "25.0%" << "1.0 MB / 4.0 MB"
                                 << 0.25;
        QTest::newRow("eta 100 h") << rec(R"(, "eta": 360000)") << "-- MB/s" << "100:00:00" << "25.0%"
                                   << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("eta null") << rec(R"(, "eta": null)") << "-- MB/s" << "--:--" << "25.0%" << "1.0 MB / 4.0 MB"
                                  << 0.25;
        QTest::newRow("eta zero") << rec(R"(, "eta": 0)") << "-- MB/s" << "--:--" << "25.0%" << "1.0 MB / 4.0 MB"
                                  << 0.25;
        QTest::newRow("eta negative") << rec(R"(, "eta": -3)") << "-- MB/s" << "--:--" << "25.0%"
                                      << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("eta absurd") << rec(R"(, "eta": 1e300)") << "-- MB/s" << "277777777777:46:40" << "25.0%"
                                    << "1.0 MB / 4.0 MB" << 0.25;
        QTest::newRow("eta bool") << rec(R"(, "eta": true)") << "-- MB/s" << "--:--" << "25.0%"
                                  << "1.0 MB / 4.0 MB" << 0.25;
        // total_bytes_estimate is used when total_bytes is null or zero: 524288 of 1048576 gives
        // 50.0% and 0.5 MB / 1.0 MB.
        QTest::newRow("estimate when no total")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 524288, "total_bytes": null,
                              "total_bytes_estimate": 1048576})")
            << "-- MB/s" << "--:--" << "50.0%" << "0.5 MB / 1.0 MB" << 0.5;
        QTest::newRow("estimate when total is zero")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 524288, "total_bytes": 0,
                              "total_bytes_estimate": 1048576})")
            << "-- MB/s" << "--:--" << "50.0%" << "0.5 MB / 1.0 MB" << 0.5;
        // With no total, only the downloaded size is shown, and the percent and fraction stay
        // zero.
        QTest::newRow("no total at all") << QByteArray(R"({"status": "downloading", "downloaded_bytes": 3145728})")
                                         << "-- MB/s" << "--:--" << "0.0%" << "3.0 MB" << 0.0;
        // Nothing is clamped: 3145728 of 2097152 gives 150.0% and a fraction of 1.5.
        QTest::newRow("beyond the estimate")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 3145728, "total_bytes_estimate": 2097152})")
            << "-- MB/s" << "--:--" << "150.0%" << "3.0 MB / 2.0 MB" << 1.5;
        QTest::newRow("only a status") << QByteArray(R"({"status": "downloading"})") << "-- MB/s" << "--:--"
                                       << "0.0%" << "0.0 MB" << 0.0;
        // Fields of the wrong type count as missing rather than failing the whole record.
        QTest::newRow("every field of a wrong type")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": "1", "total_bytes": [4],
                              "total_bytes_estimate": {}, "speed": null, "eta": "soon"})")
            << "-- MB/s" << "--:--" << "0.0%" << "0.0 MB" << 0.0;
        // A total of 100 bytes still prints as 0.0 MB, because sizes are shown in MB with one
        // decimal.
        QTest::newRow("downloaded null with total")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": null, "total_bytes": 100})") << "-- MB/s"
            << "--:--" << "0.0%" << "0.0 MB / 0.0 MB" << 0.0;
        QTest::newRow("percent rounds the binary value")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 1, "total_bytes": 8})") << "-- MB/s"
            << "--:--" << "12.5%" << "0.0 MB / 0.0 MB" << 0.125;
        // 1/8 is exactly 12.5, while 1/16 is 6.25 and rounds to 6.2, so the percent also rounds
        // ties to even.
        QTest::newRow("percent half rounds to even")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 1, "total_bytes": 16})") << "-- MB/s"
            << "--:--" << "6.2%" << "0.0 MB / 0.0 MB" << 0.0625;
        // Beyond 1e61 the numbers are written whole, every digit of the binary value.
        QTest::newRow("huge total")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 0, "total_bytes": 4e300})") << "-- MB/s"
            << "--:--" << "0.0%"
            << "0.0 MB / 3814697265625000200289765377824479098146318745072018260634819471404275733905442031045423031160155731367891097384963524539728253308717462828234833468577220851319836429315856184912987647227432594525790989818461608677219844966764987488077746363754816034619364886551120158531630208863053843938672640.0 MB"
            << 0.0;
        QTest::newRow("huge speed and percent")
            << QByteArray(R"({"status": "downloading", "downloaded_bytes": 1e61, "total_bytes": 1048576, "speed": 1e70})")
            << "9536743164062500691713680091183043729385131927933902316267110400.0 MB/s" << "--:--"
            << "953674316406249880953078533519845058377050971641219121152.0%"
            << "9536743164062499517318108530750454587589693174490071040.0 MB / 1.0 MB" << 1e61 / 1048576;
        // A JSON value that is not an object gives the same placeholders as an empty record.
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "-- MB/s" << "--:--" << "0.0%" << "0.0 MB" << 0.0;
    }
    void texts()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, speed);
        QFETCH(QString, eta);
        QFETCH(QString, percent);
        QFETCH(QString, size);
        QFETCH(double, fraction);
        // The record is parsed with nlohmann::json first, so every row must hold valid JSON; the
        // helper receives a parsed value, not text.
        const DownloadProgress p = progress_texts(nlohmann::json::parse(record.toStdString()));
        QCOMPARE(p.speed_str, speed);
        QCOMPARE(p.eta_str, eta);
        QCOMPARE(p.p_str, percent);
        QCOMPARE(p.size_str, size);
        QCOMPARE(p.fraction, fraction);
    }

    // At 0.5, the eight values stay within about 0.03 of the fraction. For a tiny fraction, five
    // values sit at a floor of 0.01 and none exceeds fraction + 0.03. Fractions at or below zero
    // give all zeros, fractions at or above one give all ones, and near one the values are capped
    // at 1.0.
    void segments()
    {
        const std::array<double, 8> half = segment_values(0.5);
        const double expected[8] = {0.5274, 0.5251, 0.4997, 0.4746, 0.4728, 0.4960, 0.5229, 0.5287};
        for (int i = 0; i < 8; ++i)
            QVERIFY2(std::abs(half[i] - expected[i]) < 0.00005, qPrintable(QString::number(half[i])));

        const std::array<double, 8> tiny = segment_values(0.001);
        QCOMPARE(std::count(tiny.begin(), tiny.end(), 0.01), 5);
        for (double v : tiny)
            QVERIFY(v >= 0.01 && v <= 0.001 + 0.03);

        for (double f : {0.0, -0.5})
            for (double v : segment_values(f))
                QCOMPARE(v, 0.0);
        for (double f : {1.0, 1.7})
            for (double v : segment_values(f))
                QCOMPARE(v, 1.0);
        for (double v : segment_values(0.995))
            QVERIFY(v <= 1.0 && v >= 0.965);
    }

    void line_buffer()
    {
        // Caps each line at 10 bytes. A CR before the LF is dropped, empty lines are kept, and a
        // partial line waits for more input.
        LineBuffer buffer(10);
        QCOMPARE(buffer.feed("ab"), QList<QByteArray>{});
        QCOMPARE(buffer.feed("c\r\nde\n\nf"), (QList<QByteArray>{"abc", "de", ""}));
        // "f" plus eleven more bytes exceeds the cap: the whole line goes, the next one counts.
        QCOMPARE(buffer.feed("0123456789"), QList<QByteArray>{});
        // The dropped line runs to the next newline, so "more" is discarded with it and "ok" comes
        // out alone.
        QCOMPARE(buffer.feed("more\nok\n"), QList<QByteArray>{"ok"});
        // A line of exactly 10 bytes is kept, so the cap is inclusive.
        QCOMPARE(buffer.feed("0123456789\n"), QList<QByteArray>{"0123456789"});
        QCOMPARE(buffer.feed("tail"), QList<QByteArray>{});
        // finish hands back the pending partial line and clears it, so a second call returns
        // nothing.
        QCOMPARE(buffer.finish(), QList<QByteArray>{"tail"});
        QCOMPARE(buffer.finish(), QList<QByteArray>{});
        // A 14-byte line is dropped before its newline arrives; the x after it starts a fresh line
        // that finish returns.
        QCOMPARE(buffer.feed("01234567890123\nx"), QList<QByteArray>{});
        QCOMPARE(buffer.finish(), QList<QByteArray>{"x"});
    }

    // A progress line may start with the prefix directly, or after a line number and ": ", but not
    // after other text or a bare colon. Its record must be valid UTF-8 JSON forming an object with
    // a text status, and anything else is Other. A final path must be a non-empty JSON string,
    // whose escapes are decoded; numbers, empty strings and unquoted text are Other.
    void output_lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        const QByteArray p = PROGRESS_LINE_PREFIX;
        const QByteArray f = FINAL_PATH_LINE_PREFIX;
        const int other = int(YtdlpLine::Kind::Other), progress = int(YtdlpLine::Kind::Progress),
                  path = int(YtdlpLine::Kind::FinalPath);
        QTest::newRow("progress") << p + R"({"status": "downloading", "speed": 5})" << progress << "downloading";
        QTest::newRow("finished") << p + R"({"status": "finished"})" << progress << "finished";
        QTest::newRow("line number before it") << "2: " + p + R"({"status": "finished"})" << progress << "finished";
        QTest::newRow("other text before it") << "x " + p + R"({"status": "finished"})" << other << "";
        QTest::newRow("colon without number") << ": " + p + R"({"status": "finished"})" << other << "";
        QTest::newRow("no status") << p + R"({"speed": 5})" << other << "";
        QTest::newRow("status null") << p + R"({"status": null})" << other << "";
        QTest::newRow("array") << p + "[]" << other << "";
        QTest::newRow("broken json") << p + "{\"status\": \"downloading\"" << other << "";
        QTest::newRow("invalid utf-8 inside") << p + "{\"status\": \"\xff\"}" << other << "";
        QTest::newRow("plain text") << QByteArray("[download] 50%") << other << "";
        QTest::newRow("final path") << f + QByteArray("\"/v/\\u6587 \\\"a\\\"\\n.mp4\"") << path
                                    << QString::fromUtf8("/v/文 \"a\"\n.mp4");
        QTest::newRow("final path raw utf-8") << f + QByteArray("\"/v/\xe6\x96\x87.mp4\"") << path
                                              << QString::fromUtf8("/v/文.mp4");
        QTest::newRow("final path not text") << f + "42" << other << "";
        QTest::newRow("final path empty") << f + "\"\"" << other << "";
        QTest::newRow("final path unquoted") << f + "/v/a.mp4" << other << "";
    }
    void output_lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        const YtdlpLine parsed = parse_ytdlp_line(line);
        QCOMPARE(int(parsed.kind), kind);
        // The detail column is checked against the status for progress lines and against the path
        // for final-path lines; for Other it is not read.
        if (parsed.kind == YtdlpLine::Kind::Progress)
            QCOMPARE(QString::fromStdString(parsed.record.at("status").get<std::string>()), detail);
        if (parsed.kind == YtdlpLine::Kind::FinalPath)
            QCOMPARE(parsed.path, detail);
    }

    // File names as yt-dlp reports them, every character kept (a U+FEFF at the start too).
    void file_names_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        const QByteArray p = PROGRESS_LINE_PREFIX;
        const QByteArray f = FINAL_PATH_LINE_PREFIX;
        const QString feff(QChar(0xFEFF));
        QTest::newRow("final path starting with U+FEFF") << f + "\"\xEF\xBB\xBF/v/a.mp4\"" << feff + "/v/a.mp4";
        QTest::newRow("final path, escaped U+FEFF") << f + "\"\\ufeff.mp4\"" << feff + ".mp4";
        // The literal is split after \xBF because otherwise the following a would be read as part
        // of the hex escape.
        QTest::newRow("finished file starting with U+FEFF")
            << p + "{\"status\": \"finished\", \"filename\": \"\xEF\xBB\xBF" "a.mp4\"}" << feff + "a.mp4";
        QTest::newRow("finished file, escaped U+FEFF")
            << p + "{\"status\": \"finished\", \"filename\": \"\\uFEFF\"}" << feff;
        // A filename that is not text leaves the path empty.
        QTest::newRow("finished without a file name") << p + "{\"status\": \"finished\", \"filename\": 3}" << "";
    }
    void file_names()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        // path is filled from both final-path lines and finished progress records, so one check
        // covers both sources.
        QCOMPARE(parse_ytdlp_line(line).path, name);
    }
};

// As in the options test, the moc include after the macro provides the meta-object code for this
// Q_OBJECT class.
SORVANE_TEST_MAIN(TestQueueProgress)
#include "test_queue_progress.moc"

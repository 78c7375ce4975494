/*
 * Drives UpdateCheck against a local test HTTP server. Before each slot, init points the
 * server-address environment variable at that server. Each slot then routes a canned response for
 * /api/config, and run_check records the emitted signals in order. The answer table lists bodies
 * with the notice and offer each should yield. The failure table lists bodies, statuses and
 * transport faults that should yield only "finished". Further slots check the request's method and
 * user agent, that a stalled server times out while the event loop keeps running, and that a
 * second start sends no request.
 */
#include "support/httpserver.h"
#include "support/testenv.h"
#include "updates/updatecheck.h"
#include "updates/useragent.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// What one finished check reported, in order.
struct Outcome
{
    // Signal names in the order they were emitted, so the test can check that a notice comes
    // before an offer and both come before "finished".
    QStringList events;
    QList<JsonValue> notices;
    QList<UpdateOffer> offers;
};

// Runs one check against the current server address until it reports that it is over.
Outcome run_check()
{
    Outcome out;
    UpdateCheck check;
    // The lambdas capture out by reference; the connections end when check goes out of scope at
    // the end of the function.
    QObject::connect(&check, &UpdateCheck::notice_received, [&](const JsonValue& n) {
        out.events << "notice";
        out.notices << n;
    });
    QObject::connect(&check, &UpdateCheck::update_offered, [&](const UpdateOffer& o) {
        out.events << "offer";
        out.offers << o;
    });
    QObject::connect(&check, &UpdateCheck::finished, [&] { out.events << "finished"; });
    check.start();
    // "finished" may already have been emitted during start(); waiting happens only if it has not.
    if (!out.events.contains("finished"))
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out.events.contains("finished"), 30000); }();
    return out;
}

// JSON written with single quotes, for readable tables.
QByteArray j(const char* text)
{
    // Every apostrophe becomes a double quote, so these tables cannot contain a literal
    // apostrophe.
    return QByteArray(text).replace('\'', '"');
}

QString dumped(const JsonValue& value)
{
    // Both sides of a comparison pass through the same text form, so values built in different
    // ways compare equal when their contents match.
    return json_text_form(value);
}

QString dumped(const QByteArray& text)
{
    // value() assumes the text parses; the expected values in the tables are valid JSON.
    return dumped(parse_json_answer(text).value());
}

QByteArray nested_list(int depth)
{
    // For example, a depth of 3 gives "[[[]]]".
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class TestUpdatesCheck : public QObject
{
    Q_OBJECT
private slots:
    // Reset before every slot, because the "closed port" row overwrites the variable.
    void init() { qputenv("SORVANE_SERVER_URL", server_.url(QString()).toUtf8()); }
    // Clearing the recorded requests makes each slot's request count start at zero.
    void cleanup() { server_.clear_requests(); }

    void answer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("notice");     // expected notice as compact JSON, "" for none
        QTest::addColumn<QString>("version");       // expected offer's version, null for no offer
        QTest::addColumn<QString>("url");
        // Expected is_forced and changelog_data, written as compact JSON.
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<QByteArray>("changelog");

        const QByteArray notice = j("{'id':'n1','message':'Hello'}");
        // All offer fields are passed through, and the unknown "extra" key is ignored.
        QTest::newRow("newer with notice and changelog")
            << QByteArray(j("{'latest_version':'1.2.0','update_url':'https://x.example/new.exe','notice':") + notice
                          + j(",'changelog':{'English':{'prompt':'p'}},'force_update':true,'extra':1}"))
            << notice << "1.2.0" << "https://x.example/new.exe" << QByteArray("true")
            << QByteArray(j("{'English':{'prompt':'p'}}"));
        // Neither 1.0.0 nor 0.9.9 yields an offer, but the notice is still emitted.
        QTest::newRow("equal version, notice still sent")
            << QByteArray(j("{'latest_version':'1.0.0','update_url':'u','notice':") + notice + "}") << notice
            << QString() << QString() << QByteArray() << QByteArray();
        QTest::newRow("older version")
            << QByteArray(j("{'latest_version':'0.9.9','update_url':'u','notice':") + notice + "}") << notice
            << QString() << QString() << QByteArray() << QByteArray();
        QTest::newRow("version missing")
            << QByteArray(j("{'update_url':'u','notice':") + notice + "}") << notice << QString() << QString()
            << QByteArray() << QByteArray();
        QTest::newRow("version null") << QByteArray(j("{'latest_version':null,'update_url':'u'}")) << QByteArray()
                                      << QString() << QString() << QByteArray() << QByteArray();
        // A "v" prefix keeps the version from being read, so no offer is made.
        QTest::newRow("version a v-text") << QByteArray(j("{'latest_version':'v2.0.0','update_url':'u'}"))
                                          << QByteArray() << QString() << QString() << QByteArray() << QByteArray();
        // A numeric version is turned into text. When the keys are absent, force_update defaults
        // to false and changelog to {}.
        QTest::newRow("version the number 2") << QByteArray(j("{'latest_version':2,'update_url':'u'}"))
                                              << QByteArray() << "2" << "u" << QByteArray("false") << QByteArray("{}");
        // The number 1.50 is expected to come out in the text form "1.5".
        QTest::newRow("version the number 1.5") << QByteArray(j("{'latest_version':1.50,'update_url':'u'}"))
                                                << QByteArray() << "1.5" << "u" << QByteArray("false")
                                                << QByteArray("{}");
        // The \t and \n here are JSON escapes inside the string, and they are trimmed away.
        QTest::newRow("blanks around the version trimmed")
            << QByteArray("{\"latest_version\":\" \\t1.2.0\\n \",\"update_url\":\"u\"}") << QByteArray() << "1.2.0"
            << "u" << QByteArray("false") << QByteArray("{}");
        // Without a usable address, a newer version is still not offered.
        QTest::newRow("neither address") << QByteArray(j("{'latest_version':'2.0'}")) << QByteArray() << QString()
                                         << QString() << QByteArray() << QByteArray();
        QTest::newRow("both addresses empty")
            << QByteArray(j("{'latest_version':'2.0','update_url':'','download_url':''}")) << QByteArray()
            << QString() << QString() << QByteArray() << QByteArray();
        // An empty or null update_url falls back to download_url.
        QTest::newRow("empty update_url, download_url used")
            << QByteArray(j("{'latest_version':'2.0','update_url':'','download_url':'https://d.example/a'}"))
            << QByteArray() << "2.0" << "https://d.example/a" << QByteArray("false") << QByteArray("{}");
        QTest::newRow("null update_url, download_url used")
            << QByteArray(j("{'latest_version':'2.0','update_url':null,'download_url':'https://d.example/a'}"))
            << QByteArray() << "2.0" << "https://d.example/a" << QByteArray("false") << QByteArray("{}");
        QTest::newRow("both set, update_url wins")
            << QByteArray(j("{'latest_version':'2.0','download_url':'https://d.example/a','update_url':'https://u.example/b'}"))
            << QByteArray() << "2.0" << "https://u.example/b" << QByteArray("false") << QByteArray("{}");
        // force_update is passed on untouched, so the string "false" stays a string.
        QTest::newRow("force_update the text false handed on")
            << QByteArray(j("{'latest_version':'2.0','update_url':'u','force_update':'false'}")) << QByteArray()
            << "2.0" << "u" << QByteArray("\"false\"") << QByteArray("{}");
        // An explicit null changelog stays null, whereas an absent one becomes {}.
        QTest::newRow("changelog null stays null")
            << QByteArray(j("{'latest_version':'2.0','update_url':'u','changelog':null}")) << QByteArray() << "2.0"
            << "u" << QByteArray("false") << QByteArray("null");
        QTest::newRow("changelog of another kind handed on")
            << QByteArray(j("{'latest_version':'2.0','update_url':'u','changelog':'notes'}")) << QByteArray()
            << "2.0" << "u" << QByteArray("false") << QByteArray("\"notes\"");
        // A notice is emitted only when it is a non-empty object; an empty, text or list notice is
        // dropped without affecting the offer.
        QTest::newRow("notice empty object ignored, update still offered")
            << QByteArray(j("{'latest_version':'2.0','update_url':'u','notice':{}}")) << QByteArray() << "2.0"
            << "u" << QByteArray("false") << QByteArray("{}");
        QTest::newRow("notice a text ignored") << QByteArray(j("{'notice':'hello'}")) << QByteArray() << QString()
                                               << QString() << QByteArray() << QByteArray();
        QTest::newRow("notice a list ignored") << QByteArray(j("{'notice':[{'id':'1','message':'m'}]}"))
                                               << QByteArray() << QString() << QString() << QByteArray()
                                               << QByteArray();
        // A notice's contents are not checked; it is passed on exactly as received.
        QTest::newRow("notice handed on as received")
            << QByteArray(j("{'notice':{'id':0,'English':'x','message':null}}"))
            << QByteArray(j("{'id':0,'English':'x','message':null}")) << QString() << QString() << QByteArray()
            << QByteArray();
        // U+FEFF is not trimmed, so the version cannot be read.
        QTest::newRow("version starting with U+FEFF: no offer")
            << QByteArray("{\"latest_version\":\"\\uFEFF2.0\",\"update_url\":\"u\"}") << QByteArray() << QString()
            << QString() << QByteArray() << QByteArray();
        // U+001C to U+001F and the ideographic space U+3000 are trimmed like blanks.
        QTest::newRow("version trimmed of information separators")
            << QByteArray("{\"latest_version\":\"\\u001c2.0\\u001f\\u3000\",\"update_url\":\"u\"}") << QByteArray()
            << "2.0" << "u" << QByteArray("false") << QByteArray("{}");
        // A whole number too large for 64 bits keeps all its digits in the version text.
        QTest::newRow("version a whole number beyond 64 bits")
            << QByteArray(j("{'latest_version':12345678901234567890123,'update_url':'u'}")) << QByteArray()
            << "12345678901234567890123" << "u" << QByteArray("false") << QByteArray("{}");
        QTest::newRow("notice id beyond 64 bits handed on with its digits")
            << QByteArray(j("{'notice':{'id':99999999999999999999,'message':'m'}}"))
            << QByteArray(j("{'id':99999999999999999999,'message':'m'}")) << QString() << QString() << QByteArray()
            << QByteArray();
        // NaN, Infinity and out-of-range numbers are read rather than refused. 1e400 reads as
        // infinite, so is_forced becomes Infinity.
        QTest::newRow("numbers beyond a double and NaN read, not refused")
            << QByteArray(j("{'x':[1e400,-1e400,NaN,Infinity,-Infinity,1e-400],'latest_version':'2.0','update_url':'u',"
                            "'notice':{'id':'n','message':'m'},'force_update':1e400}"))
            << QByteArray(j("{'id':'n','message':'m'}")) << "2.0" << "u" << QByteArray("Infinity") << QByteArray("{}");
        // Lone surrogate escapes are accepted and kept in the notice.
        QTest::newRow("unpaired surrogate read, not refused")
            << QByteArray(j("{'x':'\\ud800','latest_version':'2.0','update_url':'u','notice':{'id':'n','message':'m\\udc00'}}"))
            << QByteArray(j("{'id':'n','message':'m\\udc00'}")) << "2.0" << "u" << QByteArray("false") << QByteArray("{}");
        // The last of the duplicate keys counts, so the version is 0.1 and no offer is made.
        QTest::newRow("duplicate key, the last counts")
            << QByteArray(j("{'latest_version':'2.0','latest_version':'0.1','update_url':'u'}")) << QByteArray()
            << QString() << QString() << QByteArray() << QByteArray();
    }
    void answer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, notice);
        QFETCH(QString, version);
        QFETCH(QString, url);
        QFETCH(QByteArray, forced);
        QFETCH(QByteArray, changelog);

        HttpResponse r;
        r.body = body;
        r.headers = {{"Content-Type", "application/json"}};
        server_.route("/api/config", r);
        const Outcome out = run_check();

        // The expected order is built from the row: notice, then offer, then always "finished".
        QStringList expected_events;
        if (!notice.isEmpty())
            expected_events << "notice";
        if (!version.isNull())
            expected_events << "offer";
        expected_events << "finished";
        QCOMPARE(out.events, expected_events);
        if (!notice.isEmpty())
            QCOMPARE(dumped(out.notices.first()), dumped(notice));
        if (!version.isNull()) {
            const UpdateOffer& o = out.offers.first();
            QCOMPARE(o.new_version, version);
            QCOMPARE(o.download_url, url);
            QCOMPARE(dumped(o.is_forced), dumped(forced));
            QCOMPARE(dumped(o.changelog_data), dumped(changelog));
        }
    }

    void failed_check_reports_nothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("mode");

        // Every body here would offer an update and a notice if it were read.
        const QByteArray good = j("{'latest_version':'9.0','update_url':'u','notice':{'id':'n','message':'m'}}");
        // Each of these bodies makes the whole answer refused: the top level must be an object,
        // with nothing after it and no byte-order mark, in valid UTF-8.
        QTest::newRow("top level a list") << QByteArray("[" + good + "]") << 200 << QString();
        QTest::newRow("top level a text") << QByteArray("\"x\"") << 200 << QString();
        QTest::newRow("not JSON") << QByteArray("<html>" + good + "</html>") << 200 << QString();
        QTest::newRow("trailing garbage") << QByteArray(good + "x") << 200 << QString();
        QTest::newRow("empty body") << QByteArray() << 200 << QString();
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" + good) << 200 << QString();
        QTest::newRow("invalid UTF-8 in a text")
            << QByteArray("{\"latest_version\":\"9.0\",\"update_url\":\"u\",\"x\":\"\xC3\x28\"}") << 200 << QString();
        QTest::newRow("UTF-16 body") << QByteArray("\xFF\xFE{\0}\0", 6) << 200 << QString();
        // chopped(1) drops the closing brace so that the long number can be added as one more key.
        QTest::newRow("whole number of 4301 digits")
            << QByteArray(good.chopped(1) + ",\"x\":" + QByteArray(4301, '9') + "}") << 200 << QString();
        // Statuses other than 200 are refused, including the success status 204.
        QTest::newRow("status 404") << good << 404 << QString();
        QTest::newRow("status 500") << good << 500 << QString();
        QTest::newRow("status 204") << good << 204 << QString();
        // The mode text is read by the slot below, which turns it into a server fault.
        QTest::newRow("connection reset") << good << 200 << QStringLiteral("reset");
        QTest::newRow("cut mid-body") << good << 200 << QStringLiteral("cut");
        QTest::newRow("nothing listening") << good << 200 << QStringLiteral("closed port");
        // A version nested this deep would exhaust the stack when turned into text.
        QTest::newRow("nesting far too deep")
            << QByteArray(j("{'update_url':'u','latest_version':") + nested_list(300000) + "}") << 200 << QString();
    }
    void failed_check_reports_nothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, mode);

        HttpResponse r;
        r.status = status;
        r.body = body;
        // refuse makes the server reset the connection; cut_after stops sending halfway through
        // the body.
        r.refuse = mode == "reset";
        if (mode == "cut")
            r.cut_after = body.size() / 2;
        server_.route("/api/config", r);
        if (mode == "closed port") {
            // Binding to port 0 gets a free port, and closing the listener leaves nothing
            // listening there.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            const quint16 port = probe.serverPort();
            probe.close();
            qputenv("SORVANE_SERVER_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        }
        const Outcome out = run_check();
        // Every failure case reports only "finished", with no notice or offer.
        QCOMPARE(out.events, QStringList{"finished"});
    }

    void request_is_one_get_with_our_identity()
    {
        HttpResponse r;
        // An empty object yields neither a notice nor an offer; only the request is checked here.
        r.body = "{}";
        server_.route("/api/config", r);
        run_check();
        const auto requests = server_.requests_for("/api/config");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        // The header is looked up by its lower-case name.
        QCOMPARE(QString::fromUtf8(requests.first().headers.value("user-agent")), get_os_user_agent());
    }

    // The ticker counts 100 ms timer ticks during the wait. At least 20 ticks means the event loop
    // ran for about two seconds, so the check did not block it.
    void stalled_server_times_out_without_blocking()
    {
        HttpResponse r;
        r.stall = true;
        server_.route("/api/config", r);

        UpdateCheck check;
        QSignalSpy notices(&check, &UpdateCheck::notice_received);
        QSignalSpy offers(&check, &UpdateCheck::update_offered);
        QSignalSpy finished(&check, &UpdateCheck::finished);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(100);

        check.start();
        QCOMPARE(finished.count(), 0); // start() returned before any answer
        // wait() spins the event loop for up to 60 s until the timeout ends the check.
        QVERIFY(finished.wait(60000));
        QCOMPARE(notices.count(), 0);
        QCOMPARE(offers.count(), 0);
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        // Exactly one request is made; a stalled answer is not retried.
        QCOMPARE(server_.requests_for("/api/config").size(), 1);
    }

    void second_start_sends_nothing()
    {
        HttpResponse r;
        r.body = "{}";
        server_.route("/api/config", r);
        UpdateCheck check;
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start();
        // A start() while a check is running sends nothing.
        check.start();
        QVERIFY(finished.wait(30000));
        // A start() after "finished" also sends nothing. The 200 ms wait gives any stray request
        // time to arrive.
        check.start();
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(server_.requests_for("/api/config").size(), 1);
    }

private:
    // One server is shared by all slots; init and cleanup reset its address and recorded requests.
    TestHttpServer server_;
};

SORVANE_TEST_MAIN(TestUpdatesCheck)
#include "test_updates_check.moc"

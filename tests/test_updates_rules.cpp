/*
 * Tests the rule functions behind the update check: json_truth and json_text_form over values read
 * by parse_json_answer, what that reader refuses, is_newer's version comparison, the order of
 * checks in offers_update, and the OS user-agent text. Nearly every test is table-driven, with a
 * _data function filling the rows its partner fetches. The user-agent tests swap the OS query
 * through set_os_release_query and reset it with nullptr before asserting, so later tests see the
 * real system again.
 */
#include "support/testenv.h"
#include "updates/jsonvalue.h"
#include "updates/remoteconfig.h"
#include "updates/useragent.h"
#include "updates/version.h"

#include <sys/utsname.h>

#include <QTest>

namespace {

std::optional<OsRelease> failing_query()
{
    // Makes the release query report failure, which get_os_user_agent turns into the "Unknown
    // Build" form.
    return std::nullopt;
}

std::optional<OsRelease> empty_query()
{
    // Reports only the system name and leaves the other three fields empty, showing that empty
    // fields are kept as blanks rather than treated as failure.
    return OsRelease{QStringLiteral("Linux"), QString(), QString(), QString()};
}

} // namespace

class TestUpdatesRules : public QObject
{
    Q_OBJECT
private slots:
    void truth_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("integer zero") << QByteArray("0") << false;
        QTest::newRow("negative integer") << QByteArray("-1") << true;
        QTest::newRow("big unsigned") << QByteArray("18446744073709551615") << true;
        QTest::newRow("fraction zero") << QByteArray("0.0") << false;
        QTest::newRow("negative fraction zero") << QByteArray("-0.0") << false;
        QTest::newRow("small fraction") << QByteArray("1e-300") << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << false;
        QTest::newRow("text false") << QByteArray("\"false\"") << true;
        QTest::newRow("text zero") << QByteArray("\"0\"") << true;
        QTest::newRow("text of blanks") << QByteArray("\"  \"") << true;
        QTest::newRow("empty list") << QByteArray("[]") << false;
        QTest::newRow("list of a false value") << QByteArray("[0]") << true;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("object with a null") << QByteArray("{\"a\":null}") << true;
        QTest::newRow("whole number beyond 64 bits") << QByteArray("99999999999999999999") << true;
        QTest::newRow("negative zero integer") << QByteArray("-0") << false;
        QTest::newRow("too large for a double") << QByteArray("1e400") << true;
        QTest::newRow("too small for a double") << QByteArray("-1e-400") << false;
        QTest::newRow("NaN") << QByteArray("NaN") << true;
        QTest::newRow("-Infinity") << QByteArray("-Infinity") << true;
        QTest::newRow("unpaired surrogate") << QByteArray("\"\\ud800\"") << true;
        QTest::newRow("U+FEFF alone") << QByteArray("\"\\ufeff\"") << true;
    }
    void truth()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        // value() assumes every row parses; the reader tests below cover bodies that do not.
        QCOMPARE(json_truth(parse_json_answer(value).value()), expected);
    }

    void text_form_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text unchanged") << QByteArray("\" 1.2 \"") << " 1.2 ";
        QTest::newRow("text with letters outside ASCII") << QByteArray("\"\xC4\xA7\\u0939\"")
                                                         << QString::fromUtf8("\xC4\xA7\xE0\xA4\xB9");
        QTest::newRow("integer") << QByteArray("2") << "2";
        QTest::newRow("negative integer") << QByteArray("-42") << "-42";
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << "18446744073709551615";
        QTest::newRow("smallest signed") << QByteArray("-9223372036854775808") << "-9223372036854775808";
        QTest::newRow("2.0 keeps its point") << QByteArray("2.0") << "2.0";
        QTest::newRow("1.10 shortest") << QByteArray("1.10") << "1.1";
        QTest::newRow("exponent whole") << QByteArray("1e2") << "100.0";
        QTest::newRow("zero fraction") << QByteArray("0.0") << "0.0";
        QTest::newRow("negative zero") << QByteArray("-0.0") << "-0.0";
        QTest::newRow("binary-inexact tenth") << QByteArray("0.1") << "0.1";
        QTest::newRow("one third") << QByteArray("0.3333333333333333") << "0.3333333333333333";
        QTest::newRow("small still plain") << QByteArray("0.0001") << "0.0001";
        QTest::newRow("smaller uses exponent") << QByteArray("0.00001") << "1e-05";
        QTest::newRow("large still plain") << QByteArray("1e15") << "1000000000000000.0";
        QTest::newRow("larger uses exponent") << QByteArray("1e16") << "1e+16";
        QTest::newRow("huge with digits") << QByteArray("1.5e300") << "1.5e+300";
        QTest::newRow("long fraction") << QByteArray("123456789.125") << "123456789.125";
        QTest::newRow("null") << QByteArray("null") << "None";
        QTest::newRow("true") << QByteArray("true") << "True";
        QTest::newRow("false") << QByteArray("false") << "False";
        QTest::newRow("list") << QByteArray("[1, \"a\"]") << "[1,\"a\"]";
        QTest::newRow("object") << QByteArray("{\"k\": 2.0}") << "{\"k\":2.0}";
        // A repeated key keeps the place of its first appearance but takes the last value, and the
        // newline in that value is escaped again on output.
        QTest::newRow("object keeps the order of first appearance, last value")
            << QByteArray("{\"b\": 1, \"a\": 2, \"b\": \"x\\ny\"}") << "{\"b\":\"x\\ny\",\"a\":2}";
        QTest::newRow("whole number beyond 64 bits") << QByteArray("99999999999999999999") << "99999999999999999999";
        QTest::newRow("negative beyond 64 bits") << QByteArray("-12345678901234567890123") << "-12345678901234567890123";
        // 4300 digits are still read; the reader refuses 4301, as the next table shows.
        QTest::newRow("4300 digits") << QByteArray(4300, '7') << QString(4300, QLatin1Char('7'));
        // -0 as an integer prints as "0", while -0.0 as a fraction keeps its sign.
        QTest::newRow("negative zero integer") << QByteArray("-0") << "0";
        // Values past the largest double, including a huge exponent, print as inf; values below
        // the smallest subnormal become a signed zero, and 5e-324 itself survives.
        QTest::newRow("beyond the largest double") << QByteArray("1.7976931348623159e308") << "inf";
        QTest::newRow("1e400") << QByteArray("1e400") << "inf";
        QTest::newRow("-1e400") << QByteArray("-1e400") << "-inf";
        QTest::newRow("huge exponent") << QByteArray("0.001e99999999999999999999") << "inf";
        QTest::newRow("below the smallest double") << QByteArray("2e-324") << "0.0";
        QTest::newRow("negative, below the smallest") << QByteArray("-1e-400") << "-0.0";
        QTest::newRow("smallest double") << QByteArray("5e-324") << "5e-324";
        QTest::newRow("Infinity") << QByteArray("Infinity") << "inf";
        QTest::newRow("-Infinity") << QByteArray("-Infinity") << "-inf";
        QTest::newRow("NaN") << QByteArray("NaN") << "nan";
        QTest::newRow("list of numbers beyond range") << QByteArray("[1e400, NaN, 99999999999999999999]")
                                                      << "[inf,nan,99999999999999999999]";
        // A lone surrogate survives as a single code unit; only a high escape directly followed by
        // a low escape joins into one character.
        QTest::newRow("unpaired high surrogate") << QByteArray("\"a\\ud800\"") << "a" + QString(QChar(0xD800));
        QTest::newRow("unpaired low surrogate") << QByteArray("\"\\udc00\"") << QString(QChar(0xDC00));
        QTest::newRow("surrogate pair joined") << QByteArray("\"\\ud83c\\udfac\"") << QString::fromUcs4(U"\U0001F3AC");
        QTest::newRow("low then high stay apart") << QByteArray("\"\\udc00\\ud800\"")
                                                  << QString(QChar(0xDC00)) + QChar(0xD800);
        QTest::newRow("high before a letter escape") << QByteArray("\"\\ud800\\u0041\"") << QChar(0xD800) + QString("A");
        QTest::newRow("high, then a pair") << QByteArray("\"\\ud800\\ud83c\\udfac\"")
                                          << QChar(0xD800) + QString::fromUcs4(U"\U0001F3AC");
        QTest::newRow("escaped U+FEFF at the start") << QByteArray("\"\\uFEFF2.0\"") << QChar(0xFEFF) + QString("2.0");
        QTest::newRow("raw U+FEFF at the start") << QByteArray("\"\xEF\xBB\xBF" "2.0\"") << QChar(0xFEFF) + QString("2.0");
        // The escaped slash comes out as a plain slash, and the raw DEL byte passes through
        // unchanged.
        QTest::newRow("escapes") << QByteArray("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\x7f\"")
                                 << QString::fromUtf8("\"\\/\b\f\n\r\t\xC3\xA9\x7f");
    }
    void text_form()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        QCOMPARE(json_text_form(parse_json_answer(value).value()), expected);
    }

    // What the reader refuses, as the server's maker reads JSON; every other case here is read.
    void reader_refuses_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        const QList<QByteArray> refused = {
            "", " ", "\xEF\xBB\xBF{}", "{} x", "[1,]", "{\"a\":1,}", "01", "1.", ".5", "-", "+1", "1e", "-NaN",
            "nan", "infinity", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"a\nb\"", "\"a\tb\"", "\"abc",
            "{'a':1}", "[1 2]", "\"\\ud800\\uZZZZ\"", "{1:2}", "[", "{\"a\"}", QByteArray("\0", 1), "\"\\",
            "\"a\xFF\"", "\"a\xE2\x82\"", "\"\xED\xA0\x80\"", "\"\xC0\xAF\"", QByteArray(4301, '1'),
            "-" + QByteArray(4301, '1'), QByteArray(991, '[') + QByteArray(991, ']'), "[] \xEF\xBB\xBF"};
        for (const QByteArray& b : refused)
            QTest::newRow(("refused: " + b.left(40).toPercentEncoding(" {}[]\"'\\:,")).constData()) << b << true;
        // Accepted bodies sit just inside the refused limits: surrounding whitespace, capitalised
        // Infinity and NaN, 4300 digits after a sign, 990 levels of nesting, a lone surrogate
        // escape as a key, and a byte-order mark inside a string.
        const QList<QByteArray> read = {
            " \t\r\n{}\n ", "\"\x7f\"", "1E+2", "-0.0e-0", "[-Infinity,NaN]", "-" + QByteArray(4300, '1'),
            QByteArray(990, '[') + QByteArray(990, ']'), "{\"\\ud800\":1}", "\"\xEF\xBB\xBF\"", "1 "};
        for (const QByteArray& b : read)
            QTest::newRow(("read: " + b.left(40).toPercentEncoding(" {}[]\"'\\:,")).constData()) << b << false;
    }
    void reader_refuses()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        // A body is refused exactly when the reader returns no value.
        QCOMPARE(!parse_json_answer(body).has_value(), refused);
    }

    void newer_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("expected");
        const QString base = QStringLiteral("1.0.0");
        QTest::newRow("patch up") << "1.0.1" << base << true;
        QTest::newRow("equal") << "1.0.0" << base << false;
        QTest::newRow("shorter prefix") << "1.0" << base << false;
        QTest::newRow("longer with zero") << "1.0.0.0" << base << true;
        QTest::newRow("single number") << "2" << base << true;
        QTest::newRow("older") << "0.9.9" << base << false;
        QTest::newRow("suffix piece dropped") << "1.0.0-beta" << base << false;
        QTest::newRow("rc piece dropped") << "1.1-rc" << base << false;
        QTest::newRow("v prefix drops major") << "v2.0.0" << base << false;
        QTest::newRow("v prefix minor counts") << "v1.2.0" << base << true;
        QTest::newRow("leading zeros") << "01.00.001" << base << true;
        QTest::newRow("numbers, not text order") << "1.10.0" << "1.9.0" << true;
        // The empty piece is dropped, so "1..1" compares as 1.1 and beats 1.0.0.
        QTest::newRow("empty piece dropped") << "1..1" << base << true;
        // The leading blank drops the first piece, leaving 0.1, which is older than 1.0.0.
        QTest::newRow("blank in a piece drops it") << " 1.0.1" << base << false;
        QTest::newRow("sign drops a piece") << "+2.0.0" << base << false;
        QTest::newRow("empty latest") << "" << base << false;
        // An empty current version has no pieces, so any piece at all, even "0", is newer.
        QTest::newRow("empty current") << "0" << "" << true;
        // Decimal digits of any script count by their value, so the Devanagari rows compare like
        // 1.0.1 and 1.0.0, and the mixed piece in the next row reads as ten, beating 9.
        QTest::newRow("devanagari newer") << QString::fromUtf8("१.०.१") << base << true;
        QTest::newRow("devanagari equal") << QString::fromUtf8("१.०.०") << base << false;
        QTest::newRow("mixed scripts in one piece") << QString::fromUtf8("1.0.1٠") << "1.0.9" << true;
        QTest::newRow("fullwidth digit") << QString::fromUtf8("２") << base << true;
        QTest::newRow("digit outside the BMP") << QString::fromUtf8("\xF0\x9D\x9F\x90") << base << true; // bold 2
        // A piece holding a superscript or circled digit makes the answer fall back on whether the
        // two texts differ, so even "0.1" against "1.²" counts as newer and only identical texts
        // do not.
        QTest::newRow("superscript falls back, texts differ") << QString::fromUtf8("1.0.²") << base << true;
        QTest::newRow("superscript falls back, older still differs") << "0.1" << QString::fromUtf8("1.²") << true;
        QTest::newRow("superscript falls back, same text") << QString::fromUtf8("1.²") << QString::fromUtf8("1.²")
                                                           << false;
        QTest::newRow("circled digit falls back") << QString::fromUtf8("①") << base << true;
        QTest::newRow("superscript with a letter is dropped") << QString::fromUtf8("1.0.0.²a") << base << false;
        QTest::newRow("fraction sign is not a digit") << QString::fromUtf8("1.0.0.½") << base << false;
        // Pieces far past 64 bits are compared exactly, and leading zeros do not count, so the
        // "leading zeros equal" row gives pieces of the same value.
        QTest::newRow("huge piece newer") << "1.0.99999999999999999999999999999" << base << true;
        QTest::newRow("huge pieces, smaller") << "1.0.99999999999999999999999999998"
                                              << "1.0.99999999999999999999999999999" << false;
        QTest::newRow("huge pieces, larger") << "1.0.100000000000000000000000000000"
                                             << "1.0.99999999999999999999999999999" << true;
        QTest::newRow("huge pieces, leading zeros equal") << "7.000099999999999999999999999" << "7.99999999999999999999999"
                                                          << false;
        QTest::newRow("five thousand digits") << QString(5000, QLatin1Char('9')) << base << true;
        QTest::newRow("five thousand digits, one less") << QString(4999, QLatin1Char('9')) + "8"
                                                        << QString(5000, QLatin1Char('9')) << false;
    }
    void newer()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, expected);
        QCOMPARE(is_newer(latest, current), expected);
    }

    // The three tests run in order and stop at the first that fails.
    void offer_decision_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("newer");      // what the comparison answers
        QTest::addColumn<int>("asked");       // times the comparison is asked
        QTest::addColumn<bool>("offered");
        QTest::newRow("no version: comparison not asked") << QByteArray("{\"update_url\":\"u\"}") << true << 0
                                                          << false;
        QTest::newRow("blank version: comparison not asked")
            << QByteArray("{\"latest_version\":\"  \",\"update_url\":\"u\"}") << true << 0 << false;
        QTest::newRow("not newer") << QByteArray("{\"latest_version\":\"5\",\"update_url\":\"u\"}") << false
                                   << 1 << false;
        QTest::newRow("newer without address") << QByteArray("{\"latest_version\":\"5\"}") << true << 1 << false;
        QTest::newRow("newer with a false download_url")
            << QByteArray("{\"latest_version\":\"5\",\"download_url\":0}") << true << 1 << false;
        QTest::newRow("newer with address") << QByteArray("{\"latest_version\":\"5\",\"download_url\":\"d\"}")
                                            << true << 1 << true;
    }
    void offer_decision()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, newer);
        QFETCH(int, asked);
        QFETCH(bool, offered);
        const auto config = parse_remote_config(body);
        QVERIFY(config);
        int calls = 0;
        // The callback counts its calls and answers "newer" only for latest "5" and current
        // "1.0.0", so a row passes only if offers_update hands both texts over in that order.
        const bool result = offers_update(*config, "1.0.0", [&](const QString& latest, const QString& current) {
            ++calls;
            return newer && latest == "5" && current == "1.0.0";
        });
        QCOMPARE(calls, asked);
        QCOMPARE(result, offered);
    }

    void user_agent_form_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typical") << "11" << "10.0.22631" << "AMD64" << "Windows 11 (Build 10.0.22631; AMD64)";
        QTest::newRow("empty release keeps both blanks") << "" << "10.0.1" << "ARM64" << "Windows  (Build 10.0.1; ARM64)";
        QTest::newRow("all empty") << "" << "" << "" << "Windows  (Build ; )";
    }
    void user_agent_form()
    {
        QFETCH(QString, release);
        QFETCH(QString, version);
        QFETCH(QString, machine);
        QFETCH(QString, expected);
        QCOMPARE(format_os_user_agent(OsRelease{QStringLiteral("Windows"), release, version, machine}), expected);
    }

    void user_agent_of_this_system()
    {
        // The expected text is built straight from uname with each field decoded in the local
        // 8-bit encoding, so this test builds only where sys/utsname.h exists.
        struct utsname u{};
        QCOMPARE(::uname(&u), 0);
        const QString expected = QString::fromLocal8Bit(u.sysname) + ' ' + QString::fromLocal8Bit(u.release)
                                 + " (Build " + QString::fromLocal8Bit(u.version) + "; "
                                 + QString::fromLocal8Bit(u.machine) + ")";
        QCOMPARE(get_os_user_agent(), expected);
    }

    void user_agent_when_the_system_cannot_be_asked()
    {
        set_os_release_query(failing_query);
        const QString failed = get_os_user_agent();
        set_os_release_query(empty_query);
        const QString empty = get_os_user_agent();
        // The default query is restored before the comparisons, because a failing QCOMPARE returns
        // at once and would otherwise leave the swapped query in place for later tests.
        set_os_release_query(nullptr);
        QCOMPARE(failed, QStringLiteral("Linux (Unknown Build)"));
        // Empty fields still give the normal form; only a failed query gives "Unknown Build".
        QCOMPARE(empty, QStringLiteral("Linux  (Build ; )"));
    }
};

SORVANE_TEST_MAIN(TestUpdatesRules)
#include "test_updates_rules.moc"

/*
 * Table-driven checks of start-link parsing. Each data function fills rows pairing an input with
 * the text that parse_start_url or start_url_from_argument should return, where an empty string
 * means nothing is accepted. The matching slot fetches each row and compares. The first table
 * covers quoting, blanks, schemes and the url= query parameter with its percent decoding. The
 * second covers the host part's compatibility form and bracketed addresses, and the third the raw
 * bytes of the first argument. The last slot checks that resource paths resolve against the
 * working directory, then puts that directory back.
 */
#include "app/startup.h"
#include "support/testenv.h"

#include <QDir>
#include <QTest>

class TestStartupUrl : public QObject
{
    Q_OBJECT
private slots:
    void start_url_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("expected");
        // Used as both input and expected result in the rows where only the wrapping around the
        // link changes.
        const QString L = QStringLiteral("https://example.com/v?id=1");
        QTest::newRow("plain https") << L << L;
        QTest::newRow("plain http") << "http://a.b/c" << "http://a.b/c";
        // Tabs, spaces and newlines on both sides are expected to be stripped before the scheme is
        // checked.
        QTest::newRow("blanks around") << "  \t" + L + "\n " << L;
        QTest::newRow("double quotes") << "\"" + L + "\"" << L;
        QTest::newRow("single quotes") << "'" + L + "'" << L;
        // Quotes are expected to come off in layers: first the outer double pair, then the inner
        // single pair.
        QTest::newRow("single inside double") << "\"'" + L + "'\"" << L;
        QTest::newRow("many quotes") << "\"\"\"" + L + "\"" << L;
        // The expectation is empty: after the single quotes come off, the double quotes remain, so
        // the text no longer starts with a scheme.
        QTest::newRow("double inside single keeps double, ignored") << "'\"" + L + "\"'" << "";
        // The blank sits inside the quotes, so it survives unwrapping and the value no longer
        // begins with "http".
        QTest::newRow("blank inside quotes stays") << "\" " + L + "\"" << "";
        // The scheme is matched case-sensitively: only lower-case http and https count as a plain
        // link.
        QTest::newRow("capital scheme") << "HTTPS://example.com/" << "";
        QTest::newRow("other scheme") << "ftp://example.com/x" << "";
        QTest::newRow("no scheme") << "example.com/video" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("param form decoded")
            << "sorvane://open?url=https%3A%2F%2Fexample.com%2Fv%3Fa%3D1%26b%3D2" << "https://example.com/v?a=1&b=2";
        // '+' in the query decodes to a space, as in form encoding.
        QTest::newRow("plus is space") << "x:/?url=a+b" << "a b";
        QTest::newRow("param value need not be a web link") << "x:/?url=hello" << "hello";
        // A web link that carries its own url parameter yields the parameter's value, not the link
        // itself.
        QTest::newRow("web link with own url parameter") << "https://site.example/r?url=https://other.example/v"
                                                         << "https://other.example/v";
        // The parameter name must be exactly "url", and it must sit in the query part, not in the
        // path or the fragment.
        QTest::newRow("url= inside another name, no url param") << "https://site.example/r?myurl=abc" << "";
        QTest::newRow("url= without query") << "https://site.example/url=abc" << "";
        QTest::newRow("url= only in fragment") << "https://site.example/p#x?url=abc" << "";
        // Empty values are skipped and the first non-empty one is returned.
        QTest::newRow("first non-empty url wins") << "x:/?url=&url=first&url=second" << "first";
        // A query piece with no '=' has no value and is dropped.
        QTest::newRow("piece without = dropped") << "x:/?url&url=v" << "v";
        // Names are decoded before comparison: %75 is 'u', so "%75rl" counts as url.
        QTest::newRow("encoded name") << "x:/?a=1&%75rl=v&url=" << "v";
        // An escape that is not two hex digits is left as written, including a lone trailing '%'.
        QTest::newRow("bad escape stays") << "x:/?url=100%zz%" << "100%zz%";
        // Decoded bytes are read as UTF-8. An invalid byte becomes U+FFFD, and a truncated
        // sequence collapses into a single U+FFFD.
        QTest::newRow("invalid utf8 becomes FFFD") << "x:/?url=a%FFb" << QString::fromUtf8("a\xEF\xBF\xBD" "b");
        QTest::newRow("truncated sequence one FFFD") << "x:/?url=%E2%82z" << QString::fromUtf8("\xEF\xBF\xBDz");
        QTest::newRow("utf8 letters") << "x:/?url=%E0%A4%95" << QString::fromUtf8("\xE0\xA4\x95");
        // A value of blanks is returned as it is, not trimmed to empty.
        QTest::newRow("blank value kept for queue's check") << "x:/?url=%20%20" << "  ";
        // Brackets in the host must balance and must enclose a valid IPv6 address. Otherwise the
        // whole argument is refused, even though a url parameter is present.
        QTest::newRow("unbalanced bracket") << "https://[::1/?url=abc" << "";
        QTest::newRow("closing bracket only") << "https://::1]/?url=abc" << "";
        QTest::newRow("valid ipv6 host") << "https://[::1]:80/?url=abc" << "abc";
        QTest::newRow("bracketed non-address") << "https://[nothost]/?url=abc" << "";
        QTest::newRow("case-sensitive url=") << "x:/?URL=abc" << "";
        // Once any url parameter is present, an empty value gives an empty result rather than the
        // link itself.
        QTest::newRow("url param takes precedence over plain form") << "https://a.example/?x=1&url=" << "";
        // A U+FEFF produced by an escape is kept, not dropped as a byte-order mark.
        QTest::newRow("escaped U+FEFF at the start of the value kept")
            << "x:/?url=%EF%BB%BFabc" << QChar(0xFEFF) + QStringLiteral("abc");
        QTest::newRow("escaped U+FEFF after a bad byte") << "x:/?url=%FF%EF%BB%BF"
                                                         << QString(QChar(0xFFFD)) + QChar(0xFEFF);
        // Hex digits of escapes are accepted in lower case as well.
        QTest::newRow("lower-case escapes") << "x:/?url=https%3a%2f%2fa.example%2fv" << "https://a.example/v";
    }
    void start_url()
    {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        QCOMPARE(parse_start_url(arg), expected);
    }

    // The host part as the URL parser checks it: its compatibility (NFKC) form must not gain a
    // delimiter, and a bracketed part anywhere makes the host proper an address.
    void host_check_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("expected");
        // Each fullwidth sign folds under NFKC to its ASCII delimiter ('#', '/', '?', '@', ':'),
        // so the host is refused.
        QTest::newRow("fullwidth number sign") << QString::fromUtf8("https://a\uFF03b/?url=x") << "";
        QTest::newRow("fullwidth solidus") << QString::fromUtf8("https://a\uFF0Fb/?url=x") << "";
        QTest::newRow("fullwidth question mark") << QString::fromUtf8("https://a\uFF1Fb/?url=x") << "";
        QTest::newRow("fullwidth commercial at") << QString::fromUtf8("https://a\uFF20b/?url=x") << "";
        QTest::newRow("fullwidth colon") << QString::fromUtf8("https://a\uFF1Ab/?url=x") << "";
        // U+2100 folds to the three characters "a/c", which adds a '/' to the host.
        QTest::newRow("account of sign expands to a/c") << QString::fromUtf8("https://\u2100.example/?url=x") << "";
        // The check covers the user part and the port as well, not only the host name.
        QTest::newRow("in the user part") << QString::fromUtf8("https://u:p\uFF03@h/?url=x") << "";
        QTest::newRow("in the port") << QString::fromUtf8("https://h:8\uFF03/?url=x") << "";
        // A fullwidth full stop folds to '.' and a fraction folds to digits and a fraction slash;
        // neither is a delimiter, so both are accepted.
        QTest::newRow("fullwidth full stop is no delimiter") << QString::fromUtf8("https://a\uFF0Eb/?url=x") << "x";
        QTest::newRow("fraction is no delimiter") << QString::fromUtf8("https://a\u00BDb/?url=x") << "x";
        QTest::newRow("already normal letters") << QString::fromUtf8("https://\u0127\u0939.example/?url=x") << "x";
        // A fullwidth sign after the host, in the path, does not count.
        QTest::newRow("only in the path") << QString::fromUtf8("https://h/\uFF03?url=x") << "x";
        // A bracketed part before '@' requires the host after '@' to be an address; a plain name
        // like "h" fails.
        QTest::newRow("bracketed address before @, name after") << "https://[::1]@h/?url=x" << "";
        QTest::newRow("bracketed non-address before @") << "https://u[x]@h/?url=x" << "";
        // Here the host after '@' is a bracketed IPv6 address with a port, so the row is accepted.
        QTest::newRow("bracketed before @, address after") << "https://[x]@[::1]:8/?url=x" << "x";
        // An unbracketed IPv4 host does not meet the address rule that a bracketed user part
        // imposes.
        QTest::newRow("bracketed before @, IPv4 after") << "https://[x]@1.2.3.4/?url=x" << "";
        QTest::newRow("bracketed before @, future form after") << "https://[x]@v1.a/?url=x" << "x";
        QTest::newRow("bracketed in the password") << "https://u:[::1]@h:80/?url=x" << "";
        QTest::newRow("text before the bracket") << "https://x[::1]/?url=x" << "";
        QTest::newRow("text between bracket and port") << "https://[::1]x/?url=x" << "";
        QTest::newRow("IPv4 in brackets") << "https://[1.2.3.4]/?url=x" << "";
        // The bracketed "v…" future form is accepted like an IPv6 address.
        QTest::newRow("future form") << "https://[v7.a:b]/?url=x" << "x";
        QTest::newRow("bracket only in the path") << "https://h/[x]?url=x" << "x";
        // Addresses as strictly as the common URL parsers read them: no 0x, signs, white space or empty zone.
        const std::pair<const char*, bool> addresses[] = {
            {"::0x1", false}, {"::+1", false}, {" ::1", false}, {"::1 ", false}, {"\x0c::1", false},
            {"fe80::1%", false}, {"fe80::1%a%b", false}, {"1::2::3", false}, {"1:2:3:4:5:6:7:8:9", false},
            {"1:2:3:4:5:6:7", false}, {"::12345", false}, {"::ffff:1.2.3.04", false}, {"::1.2.3", false},
            {":1::", false}, {"::1:", false}, {"1:2:3:4:5:6:7:8::", false},
            {"fe80::1%eth0", true}, {"::ffff:1.2.3.4", true}, {"1:2:3:4:5:6:7::", true},
            {"::2:3:4:5:6:7:8", true}, {"1:2:3:4:5:6:1.2.3.4", true}, {"ABCD::ef", true}, {"::", true},
        };
        for (const auto& [address, valid] : addresses)
            QTest::newRow(address) << QStringLiteral("https://[%1]/?url=x").arg(QLatin1String(address))
                                   << (valid ? "x" : "");
    }
    void host_check()
    {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        QCOMPARE(parse_start_url(arg), expected);
    }

    // The first argument arrives as bytes: decoded as UTF-8, a U+FEFF at its start is part of it.
    void argument_bytes_data()
    {
        QTest::addColumn<QByteArray>("arg");
        QTest::addColumn<QString>("expected");
        // The three leading bytes decode to U+FEFF, which stays at the start, so the text no
        // longer begins with "https".
        QTest::newRow("leading U+FEFF: no web link") << QByteArray("\xEF\xBB\xBFhttps://x.example/") << "";
        QTest::newRow("U+FEFF inside the url value kept")
            << QByteArray("x:/?url=\xEF\xBB\xBFhttps://x.example/") << QChar(0xFEFF) + QStringLiteral("https://x.example/");
        // The bytes are read as UTF-8, so C4 A7 becomes one letter outside ASCII.
        QTest::newRow("letters outside ASCII") << QByteArray("https://\xC4\xA7.example/")
                                               << QString::fromUtf8("https://\xC4\xA7.example/");
        // An invalid byte such as FF is replaced by U+FFFD, encoded as EF BF BD.
        QTest::newRow("invalid byte replaced") << QByteArray("https://x.example/\xFF")
                                               << QString::fromUtf8("https://x.example/\xEF\xBF\xBD");
    }
    void argument_bytes()
    {
        QFETCH(QByteArray, arg);
        QFETCH(QString, expected);
        // constData hands over NUL-terminated bytes; none of the rows contains an embedded NUL.
        QCOMPARE(start_url_from_argument(arg.constData()), expected);
    }

    void resource_path_uses_working_directory()
    {
        // Kept so that the working directory can be restored once both checks have run.
        const QString before = QDir::currentPath();
        QDir::setCurrent(QDir::rootPath());
        // With the root as the working directory, a bare name resolves to "/app.ico".
        QCOMPARE(get_resource_path("app.ico"), QStringLiteral("/app.ico"));
        QDir::setCurrent(QDir::tempPath());
        QCOMPARE(get_resource_path("icon.png"), QDir(QDir::tempPath()).absoluteFilePath("icon.png"));
        QDir::setCurrent(before);
    }
};

SORVANE_TEST_MAIN(TestStartupUrl)
#include "test_startup_url.moc"

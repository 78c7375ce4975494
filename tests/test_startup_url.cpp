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
        const QString L = QStringLiteral("https://example.com/v?id=1");
        QTest::newRow("plain https") << L << L;
        QTest::newRow("plain http") << "http://a.b/c" << "http://a.b/c";
        QTest::newRow("blanks around") << "  \t" + L + "\n " << L;
        QTest::newRow("double quotes") << "\"" + L + "\"" << L;
        QTest::newRow("single quotes") << "'" + L + "'" << L;
        QTest::newRow("single inside double") << "\"'" + L + "'\"" << L;
        QTest::newRow("many quotes") << "\"\"\"" + L + "\"" << L;
        QTest::newRow("double inside single keeps double, ignored") << "'\"" + L + "\"'" << "";
        QTest::newRow("blank inside quotes stays") << "\" " + L + "\"" << "";
        QTest::newRow("capital scheme") << "HTTPS://example.com/" << "";
        QTest::newRow("other scheme") << "ftp://example.com/x" << "";
        QTest::newRow("no scheme") << "example.com/video" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("param form decoded")
            << "sorvane://open?url=https%3A%2F%2Fexample.com%2Fv%3Fa%3D1%26b%3D2" << "https://example.com/v?a=1&b=2";
        QTest::newRow("plus is space") << "x:/?url=a+b" << "a b";
        QTest::newRow("param value need not be a web link") << "x:/?url=hello" << "hello";
        QTest::newRow("web link with own url parameter") << "https://site.example/r?url=https://other.example/v"
                                                         << "https://other.example/v";
        QTest::newRow("url= inside another name, no url param") << "https://site.example/r?myurl=abc" << "";
        QTest::newRow("url= without query") << "https://site.example/url=abc" << "";
        QTest::newRow("url= only in fragment") << "https://site.example/p#x?url=abc" << "";
        QTest::newRow("first non-empty url wins") << "x:/?url=&url=first&url=second" << "first";
        QTest::newRow("piece without = dropped") << "x:/?url&url=v" << "v";
        QTest::newRow("encoded name") << "x:/?a=1&%75rl=v&url=" << "v";
        QTest::newRow("bad escape stays") << "x:/?url=100%zz%" << "100%zz%";
        QTest::newRow("invalid utf8 becomes FFFD") << "x:/?url=a%FFb" << QString::fromUtf8("a\xEF\xBF\xBD" "b");
        QTest::newRow("truncated sequence one FFFD") << "x:/?url=%E2%82z" << QString::fromUtf8("\xEF\xBF\xBDz");
        QTest::newRow("utf8 letters") << "x:/?url=%E0%A4%95" << QString::fromUtf8("\xE0\xA4\x95");
        QTest::newRow("blank value kept for queue's check") << "x:/?url=%20%20" << "  ";
        QTest::newRow("unbalanced bracket") << "https://[::1/?url=abc" << "";
        QTest::newRow("closing bracket only") << "https://::1]/?url=abc" << "";
        QTest::newRow("valid ipv6 host") << "https://[::1]:80/?url=abc" << "abc";
        QTest::newRow("bracketed non-address") << "https://[nothost]/?url=abc" << "";
        QTest::newRow("case-sensitive url=") << "x:/?URL=abc" << "";
        QTest::newRow("url param takes precedence over plain form") << "https://a.example/?x=1&url=" << "";
    }
    void start_url()
    {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        QCOMPARE(parse_start_url(arg), expected);
    }

    void resource_path_uses_working_directory()
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(QDir::rootPath());
        QCOMPARE(get_resource_path("app.ico"), QStringLiteral("/app.ico"));
        QDir::setCurrent(QDir::tempPath());
        QCOMPARE(get_resource_path("icon.png"), QDir(QDir::tempPath()).absoluteFilePath("icon.png"));
        QDir::setCurrent(before);
    }
};

SORVANE_TEST_MAIN(TestStartupUrl)
#include "test_startup_url.moc"

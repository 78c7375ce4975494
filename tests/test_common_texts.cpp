/*
 * Data-driven tests of the program's lenient and strict UTF-8 decoders and of its white-space
 * trimming; each row gives an input and the expected output, and the test slots compare them.
 */
#include "common/utf8text.h"
#include "common/whitespace.h"
#include "support/testenv.h"

#include <QTest>

namespace {

const QChar kFeff(0xFEFF);
const QChar kFffd(0xFFFD);

} // namespace

class TestCommonTexts : public QObject
{
    Q_OBJECT
private slots:
    // Null expected: strict decoding refuses the bytes.
    void utf8_data()
    {
        // The lenient column is what utf8_text must return for every input, with U+FFFD where
        // bytes are bad.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("lenient");
        QTest::addColumn<QString>("strict");
        QTest::newRow("ASCII") << QByteArray("abc") << "abc" << "abc";
        // The empty string here is not null, so strict decoding must succeed and give an empty
        // text.
        QTest::newRow("empty") << QByteArray("") << "" << "";
        // A leading U+FEFF is treated as an ordinary character, not stripped as a byte order mark.
        QTest::newRow("U+FEFF at the start kept") << QByteArray("\xEF\xBB\xBFx") << kFeff + QString("x")
                                                  << kFeff + QString("x");
        QTest::newRow("two U+FEFF at the start") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF")
                                                 << QString(2, kFeff) << QString(2, kFeff);
        QTest::newRow("U+FEFF inside") << QByteArray("a\xEF\xBB\xBF") << "a" + QString(kFeff) << "a" + QString(kFeff);
        QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x8E\xAC") << QString::fromUcs4(U"\U0001F3AC")
                                         << QString::fromUcs4(U"\U0001F3AC");
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3)
                                  << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("invalid byte") << QByteArray("n1\xFF") << "n1" + QString(kFffd) << QString();
        QTest::newRow("sequence cut at the end") << QByteArray("n1\xE2\x82") << "n1" + QString(kFffd) << QString();
        // A four-byte sequence broken off by 'z' becomes a single U+FFFD, after which 'z' and the
        // euro sign decode normally.
        QTest::newRow("sequence cut inside") << QByteArray("a\xF0\x9F\x8Ez\xE2\x82\xAC") << "a" + QString(kFffd) + "z\u20AC"
                                             << QString();
        // In this row and the surrogate, overlong and beyond-U+10FFFF rows, each byte of the
        // refused sequence gets its own U+FFFD.
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << QString(3, kFffd) << QString();
        QTest::newRow("lead byte alone at the end") << QByteArray("n1\xF0") << "n1" + QString(kFffd) << QString();
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QString(3, kFffd) << QString();
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QString(2, kFffd) << QString();
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << QString(4, kFffd) << QString();
    }
    void utf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, lenient);
        QFETCH(QString, strict);
        QCOMPARE(utf8_text(bytes), lenient);
        const std::optional<QString> s = strict_utf8_text(bytes);
        // A strict result must exist exactly when the row's strict value is not null.
        QCOMPARE(s.has_value(), !strict.isNull());
        if (s)
            QCOMPARE(*s, strict);
    }

    void trim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks and line ends") << " \t\r\n x y \n" << "x y";
        // The information separators U+001C to U+001F count as white space to trim.
        QTest::newRow("information separators") << QString::fromUtf16(u"\x1c\x1d x \x1e\x1f") << "x";
        QTest::newRow("next line, no-break and ideographic space")
            << QString::fromUtf16(u"\x85\xa0\x3000x\x2028\x2029\x202f\x205f\x1680\x2000\x200a") << "x";
        QTest::newRow("U+FEFF is no white space") << kFeff + QString(" x ") + kFeff << kFeff + QString(" x ") + kFeff;
        // Trimming stops at U+FEFF, so only the blank in front of it goes.
        QTest::newRow("U+FEFF after a blank kept") << QString(" ") + kFeff + "x" << kFeff + QString("x");
        QTest::newRow("zero width space is no white space") << QString::fromUtf16(u"\x200bx") << QString::fromUtf16(u"\x200bx");
        // An unpaired surrogate is not white space and is kept as it is.
        QTest::newRow("unpaired surrogate kept") << QString(" ") + QChar(0xD800) << QString(QChar(0xD800));
        QTest::newRow("all white") << " \x1f " << "";
    }
    void trim()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(trim_white_space(text), expected);
    }
};

// Builds main, which sets up the private test environment before the application is created.
SORVANE_TEST_MAIN(TestCommonTexts)
#include "test_common_texts.moc"

/*
 * Checks the language tables and the translate function: three languages in a fixed order with
 * identical keys in identical order, exactly which Mizo texts differ from English, placeholder and
 * emoji-selector conventions, decomposed Hindi nukta letters, and a data-driven table of lookups
 * that includes fallbacks for unknown languages and keys.
 */
#include "app/langstrings.h"
#include "support/testenv.h"

#include <QTest>

namespace {
// Linear search of LANG_STRINGS() by language name; qFatal ends the test run on an unknown name,
// so no value has to be returned after it.
const TextList& texts(const QString& lang)
{
    for (const auto& [name, list] : LANG_STRINGS())
        if (name == lang)
            return list;
    qFatal("no language");
}
} // namespace

class TestLangStrings : public QObject
{
    Q_OBJECT
private slots:
    void same_keys_in_same_order()
    {
        QCOMPARE(LANG_STRINGS().size(), size_t(3));
        QCOMPARE(LANG_STRINGS()[0].first, QStringLiteral("Mizo"));
        QCOMPARE(LANG_STRINGS()[1].first, QStringLiteral("English"));
        QCOMPARE(LANG_STRINGS()[2].first, QStringLiteral("Hindi"));
        const TextList& en = texts("English");
        // English serves as the reference: the other two languages must match its 48 keys position
        // by position.
        QCOMPARE(en.size(), size_t(48));
        QCOMPARE(en.front().first, QStringLiteral("app_title"));
        QCOMPARE(en.back().first, QStringLiteral("status_error"));
        for (const QString lang : {"Mizo", "Hindi"}) {
            const TextList& other = texts(lang);
            QCOMPARE(other.size(), en.size());
            // Keys are compared by index, so a language holding the same keys in another order
            // fails.
            for (size_t i = 0; i < en.size(); ++i)
                QCOMPARE(other[i].first, en[i].first);
        }
    }

    void mizo_differs_from_english_only_where_translated()
    {
        const TextList& en = texts("English");
        const TextList& mz = texts("Mizo");
        // Filled in English key order, which is the order the expected list below must follow.
        QStringList differing;
        for (size_t i = 0; i < en.size(); ++i)
            if (en[i].second != mz[i].second)
                differing << en[i].first;
        QCOMPARE(differing, QStringList({"url_placeholder", "warn_link", "warn_limit", "ask_clear_all", "file_not_found"}));
        QCOMPARE(translate("Mizo", "warn_link"), QStringLiteral("Khawngaihin Link chhu lut rawh."));
    }

    void warn_limit_is_one_sentence_with_limit_in_every_language()
    {
        for (const QString lang : {"Mizo", "English", "Hindi"}) {
            const QString text = translate(lang, "warn_limit");
            QVERIFY2(text.contains("{limit}"), qPrintable(lang));
            QVERIFY2(text.endsWith('!'), qPrintable(lang));
            // With a limit value of 12 the placeholder must be replaced by that number.
            QVERIFY(translate(lang, "warn_limit", {{"limit", "12"}}).contains("12"));
        }
    }

    void pictographs_carry_the_emoji_selector_exactly_where_needed()
    {
        // U+FE0F is the Unicode variation selector that requests emoji presentation.
        const QString fe0f(QChar(0xFE0F));
        for (const QString lang : {"Mizo", "English", "Hindi"}) {
            for (const char* key : {"ctx_pause", "ctx_resume", "ctx_stop", "ctx_open_file", "ctx_props"}) {
                const QString t = translate(lang, key);
                // The pictograph must be a single UTF-16 unit at index 0, followed directly by the
                // selector and then a space.
                QVERIFY2(t.size() > 2 && t.at(1) == fe0f.at(0) && t.at(2) == ' ', key);
            }
            // A surrogate pair first: the selector would stand at index 2.
            QVERIFY(translate(lang, "ctx_remove").startsWith(QString::fromUcs4(U"\U0001F5D1\uFE0F ")));
            // These texts must not carry the selector anywhere, not only at the start.
            for (const char* key : {"ctx_open_loc", "ctx_clear", "theme_label", "lang_label", "contact_dev",
                                    "add_queue", "download_now", "btn_start_all", "complete", "status_downloading"})
                QVERIFY2(!translate(lang, key).contains(fe0f), key);
        }
        QCOMPARE(translate("English", "btn_start_all"), QString::fromUtf8("Start All Downloads \xE2\x96\xB6"));
    }

    void hindi_nukta_letters_are_decomposed()
    {
        int nuktas = 0;
        for (const auto& [key, text] : texts("Hindi")) {
            for (QChar c : text) {
                const ushort u = c.unicode();
                // The rejected code points are the precomposed Devanagari nukta letters; U+093C is
                // the combining nukta sign that must appear instead, at least eight times across
                // all Hindi texts.
                QVERIFY2(!(u >= 0x0958 && u <= 0x095F) && u != 0x0929 && u != 0x0931 && u != 0x0934, qPrintable(key));
                nuktas += u == 0x093C;
            }
        }
        QVERIFY(nuktas >= 8);
        QCOMPARE(translate("Hindi", "browse"), QString::fromUtf8("\xE0\xA4\xAC\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\x89\xE0\xA4\x9C\xE0\xA4\xBC \xE0\xA4\x95\xE0\xA4\xB0\xE0\xA5\x87\xE0\xA4\x82"));
    }

    // Each row gives a language, a key, whether to pass a limit value of 12, and the exact
    // expected text.
    void translate_table_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("with_limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "English" << "paste" << false << "Paste";
        QTest::newRow("unknown language falls back to Mizo") << "French" << "url_placeholder" << false
                                                              << "Video / Audio link hetah paste rawh...";
        // An unknown key yields an empty string, with or without values.
        QTest::newRow("unknown key") << "English" << "no_such_key" << false << "";
        QTest::newRow("unknown key with values") << "English" << "no_such_key" << true << "";
        QTest::newRow("placeholder kept without values") << "English" << "download_url" << false
                                                         << "Download URL (Queue Limit: {limit}):";
        QTest::newRow("placeholder filled") << "English" << "download_url" << true << "Download URL (Queue Limit: 12):";
        QTest::newRow("unmentioned values ignored") << "English" << "paste" << true << "Paste";
        QTest::newRow("id heading") << "Hindi" << "col_id" << false << "#";
    }
    void translate_table()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(bool, with_limit);
        QFETCH(QString, expected);
        // with_limit picks between a single limit value and no values at all.
        QCOMPARE(::translate(lang, key, with_limit ? TextValues{{"limit", "12"}} : TextValues{}), expected);
    }
};

SORVANE_TEST_MAIN(TestLangStrings)
#include "test_langstrings.moc"

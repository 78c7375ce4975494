/*
 * init gives each test a fresh temporary folder and points LOCALAPPDATA at it. SorvaneApp then
 * loads and saves app_settings.json in the app folder inside it. The tests cover where app_dir
 * lands, the exact text settings_file_text produces, defaults on files that cannot be used, and
 * saves, including failed ones. Some saves finish in the background, so tests call
 * wait_for_background_saves before looking at the disk.
 */
#include "app/settings.h"
#include "app/sorvaneapp.h"
#include "common/appdir.h"
#include "common/filewriter.h"
#include "support/filecases.h"
#include "support/files.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>


class TestSettings : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString settings_path() const { return dir->filePath("Sorvane/app_settings.json"); }

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes that test's
        // folder, so no settings carry over between tests.
        dir = std::make_unique<QTemporaryDir>();
        qputenv("LOCALAPPDATA", dir->path().toUtf8());
    }

    void data_folder_follows_localappdata()
    {
        // Three cases: if set, the app folder is inside LOCALAPPDATA; if unset, it is inside the
        // home folder; if set but empty, it is the relative name alone. The saved value is put
        // back afterwards.
        QCOMPARE(app_dir(), QDir(dir->path()).filePath("Sorvane"));
        const QByteArray saved = qgetenv("LOCALAPPDATA");
        qunsetenv("LOCALAPPDATA");
        QCOMPARE(app_dir(), QDir(QDir::homePath()).filePath("Sorvane"));
        qputenv("LOCALAPPDATA", "");
        QCOMPARE(app_dir(), QStringLiteral("Sorvane"));
        qputenv("LOCALAPPDATA", saved);
    }

    void empty_localappdata_creates_folder_in_working_directory()
    {
        // The working directory is restored at the end, before cwd goes out of scope and its
        // folder is removed.
        const QString before = QDir::currentPath();
        QTemporaryDir cwd;
        QDir::setCurrent(cwd.path());
        qputenv("LOCALAPPDATA", "");
        {
            // The block destroys the app before the wait, so any save it started is finished
            // before the file is looked for.
            SorvaneApp app;
            app.on_language_change("English");
        }
        // With an empty LOCALAPPDATA the relative folder resolves against the current directory,
        // which is cwd here.
        wait_for_background_saves();
        QVERIFY(QFileInfo::exists(cwd.filePath("Sorvane/app_settings.json")));
        QDir::setCurrent(before);
    }

    void file_text_is_exact()
    {
        QCOMPARE(settings_file_text("Hindi", "Dark"), QByteArray("{\n  \"language\": \"Hindi\",\n  \"theme\": \"Dark\"\n}"));
        QCOMPARE(settings_file_text(QString::fromUtf8("Fran\xC3\xA7" "ais"), QString::fromUcs4(U"\U0001F600")),
                 QByteArray("{\n  \"language\": \"Fran\\u00e7ais\",\n  \"theme\": \"\\ud83d\\ude00\"\n}"));
    }

    void changes_write_both_members_and_drop_others()
    {
        QVERIFY(write_file(settings_path(), R"({"extra": 1, "language": "English"})"));
        SorvaneApp app;
        QCOMPARE(app.current_lang, QStringLiteral("English"));
        QCOMPARE(app.current_theme, QStringLiteral("Dark"));
        // Loading never writes, so the unknown "extra" member survives until the first change. The
        // save after that keeps only language and theme.
        QCOMPARE(read_file(settings_path()), QByteArray(R"({"extra": 1, "language": "English"})")); // nothing written at start
        app.on_theme_change("Light");
        QCOMPARE(read_file(settings_path()), QByteArray("{\n  \"language\": \"English\",\n  \"theme\": \"Light\"\n}"));
        app.on_language_change("Hindi");
        QCOMPARE(read_file(settings_path()), QByteArray("{\n  \"language\": \"Hindi\",\n  \"theme\": \"Light\"\n}"));
    }

    void unreadable_files_give_defaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("as_folder");
        // A byte-order mark before the JSON makes the whole file unusable, even though the rest is
        // valid.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"language\": \"Hindi\"}") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not json") << QByteArray("language=Hindi") << false;
        QTest::newRow("invalid utf-8") << QByteArray("{\"language\": \"Hi\xFF\"}") << false;
        QTest::newRow("truncated") << QByteArray("{\"language\": \"Hin") << false;
        QTest::newRow("json list") << QByteArray("[\"Hindi\"]") << false;
        QTest::newRow("value not text") << QByteArray("{\"language\": 5, \"theme\": null}") << false;
        // A folder at the settings path is treated like any other unusable file.
        QTest::newRow("a folder in its place") << QByteArray() << true;
    }
    void unreadable_files_give_defaults()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, as_folder);
        if (as_folder)
            QDir().mkpath(settings_path());
        else
            QVERIFY(write_file(settings_path(), content));
        SorvaneApp app;
        // When the file cannot be used, the defaults apply: language "Mizo", theme "Dark". The
        // language menu shows the default too.
        QCOMPARE(app.current_lang, QStringLiteral("Mizo"));
        QCOMPARE(app.current_theme, QStringLiteral("Dark"));
        QCOMPARE(app.lang_menu->currentText(), QStringLiteral("Mizo"));
    }

    // A text as read keeps every character; only a byte-order mark before the JSON is refused.
    void texts_read_as_written_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        QTest::newRow("U+FEFF at the start of a text") << QByteArray("{\"language\": \"\xEF\xBB\xBF" "English\"}")
                                                      << QChar(0xFEFF) + QStringLiteral("English");
        QTest::newRow("escaped U+FEFF at the start") << QByteArray("{\"language\": \"\\ufeffEnglish\"}")
                                                    << QChar(0xFEFF) + QStringLiteral("English");
        QTest::newRow("U+FEFF alone") << QByteArray("{\"language\": \"\\uFEFF\"}") << QString(QChar(0xFEFF));
        QTest::newRow("letters outside ASCII") << QByteArray("{\"language\": \"\xE0\xA4\xB9\"}")
                                               << QString::fromUtf8("\xE0\xA4\xB9");
    }
    void texts_read_as_written()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        QVERIFY(write_file(settings_path(), content));
        // A U+FEFF inside a string value, raw or escaped, is kept as a character of the text,
        // unlike one before the JSON.
        QCOMPARE(settings_text(read_settings_file(settings_path()), "language", "Mizo"), language);
    }

    void missing_file_creates_only_the_folder()
    {
        SorvaneApp app;
        // Starting without a settings file creates the app folder but writes no file until
        // something changes.
        QVERIFY(QFileInfo(dir->filePath("Sorvane")).isDir());
        QVERIFY(!QFileInfo::exists(settings_path()));
    }

    void saves_keep_the_file_as_the_user_keeps_it_data() { add_file_case_rows(); }
    void saves_keep_the_file_as_the_user_keeps_it()
    {
        SorvaneApp app;
        check_file_case(settings_path(), [&] { app.on_language_change("Hindi"); }, settings_file_text("Hindi", "Dark"));
    }

    void failed_write_keeps_previous_file()
    {
        QString error;
        // save_file reports failure and fills error when the target folder does not exist.
        QVERIFY(!save_file(dir->filePath("no/such/folder/x.json"), "x", &error));
        QVERIFY(!error.isEmpty());
        // A settings path taken by a folder cannot be replaced: the change is kept in memory only.
        QDir().mkpath(settings_path() + "/inner");
        // The change stays in memory only. After the background save has run, the path is still
        // the folder.
        SorvaneApp app;
        app.on_language_change("Hindi");
        QCOMPARE(app.current_lang, QStringLiteral("Hindi"));
        wait_for_background_saves();
        QVERIFY(QFileInfo(settings_path()).isDir());
    }
};

SORVANE_TEST_MAIN(TestSettings)
#include "test_settings.moc"

/*
 * Checks the saving helpers: bursts of background saves must leave each file with its newest
 * content and no stray files, a new application must read back the language, theme and queued URL
 * the last one saved, and root saving into a read-only file must keep its mode.
 */
#include "app/sorvaneapp.h"
#include "common/filewriter.h"
#include "support/files.h"
#include "support/testenv.h"

#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

class TestFileWriter : public QObject
{
    Q_OBJECT
private slots:
    void newest_content_of_each_file_is_what_stays()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.json");
        const QString b = dir.filePath("b.json");
        // File a ends at a199, while b is saved only when i is a multiple of 3, so its last save
        // is b198.
        for (int i = 0; i < 200; ++i) {
            save_file_in_background(a, "a" + QByteArray::number(i));
            if (i % 3 == 0)
                save_file_in_background(b, "b" + QByteArray::number(i));
        }
        wait_for_background_saves();
        QCOMPARE(read_file(a), QByteArray("a199"));
        QCOMPARE(read_file(b), QByteArray("b198"));
        // Hidden and system entries are listed too, so any leftover temporary file from a save
        // would fail this check.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"a.json", "b.json"}));
    }

    void next_window_reads_what_the_last_one_saved()
    {
        // The program's own readers see its saves without anything else waiting for them.
        for (const QString lang : {"English", "Hindi"}) {
            {
                SorvaneApp app;
                app.on_language_change(lang);
                app.on_theme_change("Light");
                app.url_entry->setText("https://example.com/" + lang);
                app.add_url_to_queue();
            }
            SorvaneApp next;
            QCOMPARE(next.current_lang, lang);
            QCOMPARE(next.current_theme, QStringLiteral("Light"));
            QCOMPARE(next.download_queue.back()->url, "https://example.com/" + lang);
        }
    }

    void root_keeps_the_mode_of_a_file_it_may_write()
    {
        if (::geteuid() != 0)
            QSKIP("only root may write a file whose mode forbids it");
        QTemporaryDir dir;
        const QString path = dir.filePath("kept.json");
        QVERIFY(write_file(path, "before"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        QVERIFY(save_file(path, "after"));
        QCOMPARE(read_file(path), QByteArray("after"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // The 07777 mask drops the file-type bits from st_mode, leaving the permission and special
        // bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0444));
    }
};

SORVANE_TEST_MAIN(TestFileWriter)
#include "test_filewriter.moc"

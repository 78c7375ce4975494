/*
 * Checks the prompter's real message boxes. Each prompter call blocks in a modal box, so
 * answer_next_box queues a zero-delay timer before the call. The timer runs inside the box's event
 * loop, records title, text, icon and text format, then clicks the chosen button to close the box.
 * The data rows cover each kind of box with markup-like text that must be shown verbatim.
 */
#include "common/prompter.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {
// Answers the next real message box with `button` and records what it showed.
struct BoxAnswer
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stays AutoText when the label cannot be found or its text differs from the box's text.
    Qt::TextFormat format = Qt::AutoText;
};
// seen must outlive the timer; each test's local does, because the prompter call it guards blocks
// until the box closes.
void answer_next_box(BoxAnswer* seen, QMessageBox::StandardButton button)
{
    QTimer::singleShot(0, [seen, button] {
        // Waits until the box has become the active modal widget before reading it.
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        // What the box's label does with the text, markup or not.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen->format = label && label->text() == box->text() ? label->textFormat() : Qt::AutoText;
        box->button(button)->click();
    });
}
} // namespace

class TestPrompter : public QObject
{
    Q_OBJECT
private slots:
    void real_boxes_show_title_and_text()
    {
        BoxAnswer seen;
        answer_next_box(&seen, QMessageBox::Ok);
        prompter().show_warning(nullptr, "Limit Exceeded", "Too many");
        QCOMPARE(seen.title, QStringLiteral("Limit Exceeded"));
        QCOMPARE(seen.text, QStringLiteral("Too many"));
        QCOMPARE(seen.icon, QMessageBox::Warning);

        answer_next_box(&seen, QMessageBox::Ok);
        prompter().show_error(nullptr, "Error", "Gone");
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }

    void outside_text_is_plain_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString properties = "URL: https://a.example/<b>x</b>\nQuality: 720p (HD)\nSubtitle: English Subtitle\n"
                                   "Status: Queued\nSave Folder: /home/u/<i>\nFile: N/A";
        for (const char* kind : {"warning", "info", "error", "question"}) {
            QTest::addRow("%s, notice with a tag", kind) << kind << "<b>x</b>";
            QTest::addRow("%s, properties with a tag", kind) << kind << properties;
            QTest::addRow("%s, entity and link", kind) << kind << "&amp; <a href=\"x\">y</a>";
            QTest::addRow("%s, server's error page", kind) << kind << "Update error:\n<html><body>502</body></html>";
        }
    }
    void outside_text_is_plain()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        BoxAnswer seen;
        // Questions are answered No and the other kinds Ok, so every blocking call returns.
        if (kind == "question") {
            answer_next_box(&seen, QMessageBox::No);
            prompter().ask_yes_no(nullptr, "T", text);
        } else {
            answer_next_box(&seen, QMessageBox::Ok);
            if (kind == "warning")
                prompter().show_warning(nullptr, "T", text);
            else if (kind == "info")
                prompter().show_info(nullptr, "T", text);
            else
                prompter().show_error(nullptr, "T", text);
        }
        QCOMPARE(seen.text, text);
        // PlainText means tags and entities are displayed literally instead of being rendered.
        QCOMPARE(seen.format, Qt::PlainText);
    }

    void real_question_returns_the_answer()
    {
        BoxAnswer seen;
        answer_next_box(&seen, QMessageBox::No);
        // No makes ask_yes_no return false, and Yes makes it return true.
        QVERIFY(!prompter().ask_yes_no(nullptr, "Clear All", "Sure?"));
        QCOMPARE(seen.title, QStringLiteral("Clear All"));
        answer_next_box(&seen, QMessageBox::Yes);
        QVERIFY(prompter().ask_yes_no(nullptr, "Clear All", "Sure?"));
    }
};

SORVANE_TEST_MAIN(TestPrompter)
#include "test_prompter.moc"

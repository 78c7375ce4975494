#include "common/prompter.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {
// Answers the next real message box with `button` and records what it showed.
struct BoxAnswer
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};
void answer_next_box(BoxAnswer* seen, QMessageBox::StandardButton button)
{
    QTimer::singleShot(0, [seen, button] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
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

    void real_question_returns_the_answer()
    {
        BoxAnswer seen;
        answer_next_box(&seen, QMessageBox::No);
        QVERIFY(!prompter().ask_yes_no(nullptr, "Clear All", "Sure?"));
        QCOMPARE(seen.title, QStringLiteral("Clear All"));
        answer_next_box(&seen, QMessageBox::Yes);
        QVERIFY(prompter().ask_yes_no(nullptr, "Clear All", "Sure?"));
    }
};

SORVANE_TEST_MAIN(TestPrompter)
#include "test_prompter.moc"

// Stand-in for the program in self-update tests. Arguments: the download address, then
// "--dialog" to go through the update dialog (pressing its update button), "--forced" for a
// forced dialog. Without them it runs the updater alone. It reports on standard output:
//   updater: "failed: <reason>" and exit code 1, or exit code 0 on hand-over;
//   dialog: the buttons after the press ("clicked: ..."), any error box ("box: <title>\n<text>")
//   and the buttons after it ("after: ...", exit code 1), or whether the dialog is gone once the
//   event loop has been ended ("dialog: closed"), returning what the loop returned.
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include "common/prompter.h"
#include "updates/selfupdater.h"
#include "updates/updatedialog.h"

namespace {

QString buttons(const UpdateChangelogDialog* dialog)
{
    const QPushButton* later = dialog->btn_later;
    return QStringLiteral("update=%1 '%2' later=%3")
        .arg(int(dialog->btn_update->isEnabled()))
        .arg(dialog->btn_update->text())
        .arg(later ? QString::number(int(later->isEnabled())) : QStringLiteral("absent"));
}

// Prints each error box, then (once the dialog has handled the failure) the buttons, and ends.
class ReportingPrompter final : public Prompter
{
public:
    QPointer<UpdateChangelogDialog> dialog;

    void show_warning(QWidget*, const QString& title, const QString& text) override { report(title, text); }
    void show_info(QWidget*, const QString& title, const QString& text) override { report(title, text); }
    void show_error(QWidget*, const QString& title, const QString& text) override { report(title, text); }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override
    {
        report(title, text);
        return false;
    }
    QString ask_directory(QWidget*, const QString&) override { return QString(); }

private:
    void report(const QString& title, const QString& text)
    {
        QTextStream(stdout) << "box: " << title << '\n' << text << Qt::endl;
        QTimer::singleShot(0, [this] {
            QTextStream(stdout) << "after: " << (dialog ? buttons(dialog) : QStringLiteral("no dialog")) << Qt::endl;
            QCoreApplication::exit(1);
        });
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString url = args.value(1);

    if (!args.contains(QStringLiteral("--dialog"))) {
        SelfUpdater updater([] { return QStringLiteral("SelfUpdateHost/1.0 (test)"); });
        QObject::connect(&updater, &SelfUpdater::failed, [](const QString& reason) {
            QTextStream(stdout) << "failed: " << reason << Qt::endl;
            QCoreApplication::exit(1);
        });
        QObject::connect(&updater, &SelfUpdater::handed_over, [] { QCoreApplication::exit(0); });
        QTimer::singleShot(0, &updater, [&] { updater.start(url); });
        return app.exec();
    }

    ReportingPrompter boxes;
    set_prompter(&boxes);
    // The update button's own text in the chosen language, so a failure must put back the fixed one.
    const JsonValue changelog =
        *parse_json_answer(R"({"English": {"btn_update": "Get it now", "btn_later": "Not now"}})");
    const bool forced = args.contains(QStringLiteral("--forced"));
    auto* dialog = new UpdateChangelogDialog(nullptr, QStringLiteral("2.0.0"), url, changelog, JsonValue::boolean(forced),
                                             QStringLiteral("English"));
    boxes.dialog = dialog;
    const QPointer<UpdateChangelogDialog> watched(dialog);
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->btn_update->click();
        QTextStream(stdout) << "clicked: " << buttons(dialog) << Qt::endl;
    });
    const int code = app.exec();
    if (code == 0)
        QTextStream(stdout) << "dialog: " << (!watched || !watched->isVisible() ? "closed" : "open") << Qt::endl;
    set_prompter(nullptr);
    return code;
}

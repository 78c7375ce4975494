#include "updates/updatedialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include "common/prompter.h"
#include "updates/selfupdater.h"
#include "updates/useragent.h"

void UpdateChangelogDialog::start_silent_update()
{
    btn_update->setEnabled(false);
    btn_update->setText(QStringLiteral("Downloading update..."));
    if (btn_later)
        btn_later->setEnabled(false);

    // The attempt belongs to the application, not to the dialog: closing a dialog that is not
    // forced lets the download go on.
    auto* updater = new SelfUpdater(&get_os_user_agent, QCoreApplication::instance());
    const QPointer<UpdateChangelogDialog> dialog(this);
    // Both outcomes are handled from the event loop, after the updater has finished its step.
    connect(
        updater, &SelfUpdater::failed, updater,
        [updater, dialog](const QString& reason) {
            updater->deleteLater();
            prompter().show_error(dialog, QStringLiteral("Update Error"), QStringLiteral("Update error:\n") + reason);
            if (dialog) {
                // "Later" stays disabled.
                dialog->btn_update->setEnabled(true);
                dialog->btn_update->setText(QStringLiteral("Update Now ⚡"));
            }
        },
        Qt::QueuedConnection);
    connect(
        updater, &SelfUpdater::handed_over, updater,
        [updater, dialog] {
            updater->deleteLater();
            // Hidden and destroyed directly: close() is refused while the update is forced.
            if (dialog) {
                dialog->hide();
                dialog->deleteLater();
            }
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    updater->start(download_url);
}

// The background update check and the broadcast notice, as seen from the main window.
#include "app/sorvaneapp.h"

#include "updates/notice.h"
#include "updates/updatecheck.h"
#include "updates/updatedialog.h"
#include "updates/version.h"

void SorvaneApp::check_for_updates_background()
{
    auto* check = new UpdateCheck(this);
    connect(check, &UpdateCheck::notice_received, this,
            [this](const JsonValue& notice) { _handle_broadcast_notice(notice); });
    // The dialog opens in the window's language of the moment it opens; it shows and deletes itself.
    connect(check, &UpdateCheck::update_offered, this, [this](const UpdateOffer& offer) {
        new UpdateChangelogDialog(this, offer.new_version, offer.download_url, offer.changelog_data, offer.is_forced,
                                  current_lang);
    });
    connect(check, &UpdateCheck::finished, check, &QObject::deleteLater);
    check->start();
}

bool SorvaneApp::_is_newer(const QString& latest, const QString& current) const
{
    return is_newer(latest, current);
}

void SorvaneApp::_handle_broadcast_notice(const JsonValue& notice)
{
    handle_broadcast_notice(this, notice, current_lang);
}

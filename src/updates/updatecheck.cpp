/*
 * Asks the configuration server once per run and turns its answer into signals. start sends one
 * GET with a transfer timeout; on_reply_finished reads the body only for a 2xx answer without
 * network error, releases the network manager, parses the body, and emits notice_received, then
 * update_offered when an update is offered, then finished.
 */
#include "updates/updatecheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "common/constants.h"
#include "updates/jsonvalue.h"
#include "updates/remoteconfig.h"
#include "updates/useragent.h"

namespace {
constexpr int kTransferTimeoutMs = 8000;
}

UpdateCheck::UpdateCheck(QObject* parent) : QObject(parent) {}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::start()
{
    if (started_)
        return;
    started_ = true;

    manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(CONFIG_API_URL())};
    request.setRawHeader("User-Agent", get_os_user_agent().toUtf8());
    request.setTransferTimeout(kTransferTimeoutMs);
    reply_ = manager_->get(request);
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheck::on_reply_finished);
}

void UpdateCheck::on_reply_finished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool ok = reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() >= 200
                    && status.toInt() <= 299;
    // A failed or non-2xx answer gives no body and skips parsing, so the only signal is finished.
    const QByteArray body = ok ? reply->readAll() : QByteArray();

    // Drop the connection before looking at the answer: nothing of the check stays open.
    manager_->deleteLater();
    manager_ = nullptr;

    // A slot may destroy this object from either signal below; the guard ends the method before it
    // touches a member or emits again.
    QPointer<UpdateCheck> self(this);
    const std::optional<RemoteConfig> config = ok ? parse_remote_config(body) : std::nullopt;
    if (config) {
        if (config->notice) {
            emit notice_received(*config->notice);
            if (!self)
                return;
        }
        if (offers_update(*config, QString::fromLatin1(CURRENT_VERSION))) {
            emit update_offered(UpdateOffer{config->latest_ver, json_text_form(config->update_url),
                                            config->changelog_data, config->is_forced});
            if (!self)
                return;
        }
    }
    emit finished();
}

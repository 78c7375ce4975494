#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include "updates/jsonvalue.h"

class QNetworkAccessManager;
class QNetworkReply;

// What the update dialog needs when the server offers a newer version.
struct UpdateOffer
{
    QString new_version;          // the trimmed version text
    QString download_url;         // the download address (text form)
    JsonValue changelog_data;     // "changelog" as received
    JsonValue is_forced;          // "force_update" as received, judged by its truth
};

// The once-per-run question to the configuration server: one GET, in the background, that
// reports a broadcast notice and a newer version. A failed check reports nothing.
class UpdateCheck final : public QObject
{
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Sends the request and returns at once; a second call does nothing.
    void start();

signals:
    // The answer carries a notice (an object with at least one key); always before update_offered.
    void notice_received(JsonValue notice);
    // The answer names a newer version and a download address.
    void update_offered(UpdateOffer offer);
    // The check is over, whatever its outcome.
    void finished();

private:
    void on_reply_finished();

    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> reply_;
    bool started_ = false;
};

Q_DECLARE_METATYPE(UpdateOffer)

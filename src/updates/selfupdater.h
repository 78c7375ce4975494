#pragma once

#include <functional>

#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/codesign.h"

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// Replaces the running program with a new version in place: downloads it beside the executable,
// accepts it only when its detached signature (the same address + ".p7s") verifies for the
// expected publisher, then hands over to the replace-and-restart script. Everything runs on the
// owner's thread without blocking it; the signature check runs on a short-lived thread of its own.
class SelfUpdater final : public QObject
{
    Q_OBJECT

public:
    // Supplies the User-Agent text of the download requests; called once per request.
    using UserAgentSource = std::function<QString()>;

    // `user_agent` is asked for the header text of each request.
    explicit SelfUpdater(UserAgentSource user_agent, QObject* parent = nullptr);
    // Abandons a running attempt; a signature check under way is waited for (it only reads files).
    ~SelfUpdater() override;

    // Starts one attempt; ignored while an attempt runs. Ends with failed or handed_over.
    void start(const QString& download_url);
    // Whether an attempt is under way.
    bool is_running() const { return stage_ != Stage::Idle; }

signals:
    // Both end an attempt; a receiver that wants to destroy the updater uses deleteLater.
    // The attempt failed; no file that it wrote is left on disk. `reason` is a sentence for the user.
    void failed(const QString& reason);
    // The script runs and will replace the executable once this process has ended.
    void handed_over();

private:
    enum class Stage { Idle, Program, Signature, Verifying };

    void fetch(const QUrl& url, const QString& target);
    void on_ready_read();
    void on_finished();
    bool copy_available();
    void on_verified(const SignatureCheck& check);
    void hand_over();
    void fail(const QString& reason);
    void drop_reply();

    UserAgentSource user_agent_;
    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QThread* verifier_ = nullptr;
    QFile target_;
    qint64 written_ = 0;
    bool new_file_made_ = false;  // this attempt created (or truncated) the new file
    bool signature_made_ = false; // ... and the signature file
    Stage stage_ = Stage::Idle;
    QString download_url_;
    QString executable_;
    QString folder_;
    QString new_file_;
    QString signature_file_;
};

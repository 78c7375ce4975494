/*
 * Runs one update attempt as a chain of stages on the owner's thread: the program is fetched into
 * a temporary file beside the executable, then its signature from the same address plus ".p7s",
 * then a worker thread verifies it and hand_over starts the replace script. Both downloads stream
 * through on_ready_read and copy_available, which share target_, written_ and the stage. Every
 * error path goes through fail, which ends the attempt and emits failed.
 */
#include "updates/selfupdater.h"

#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include "common/constants.h"
#include "platform/executable.h"
#include "platform/updatescript.h"

namespace {

// Reads from a reply go to disk in pieces of this size; the reply's own buffer is four of them
// (262144 bytes).
constexpr qint64 chunk_bytes = 65536;
// Qt ends a transfer that stalls this long, and on_finished then reports it as a network error.
constexpr int transfer_timeout_ms = 30000;

bool is_success(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

} // namespace

SelfUpdater::SelfUpdater(UserAgentSource user_agent, QObject* parent)
    : QObject(parent), user_agent_(std::move(user_agent)), network_(new QNetworkAccessManager(this))
{
}

SelfUpdater::~SelfUpdater()
{
    drop_reply();
    if (verifier_) {
        // The check reads files only and ends on its own; its result is no longer wanted.
        verifier_->wait();
        delete verifier_;
    }
}

void SelfUpdater::start(const QString& download_url)
{
    if (stage_ != Stage::Idle)
        return;
    download_url_ = download_url;
    executable_ = executable_path();
    folder_ = QFileInfo(executable_).absolutePath();
    new_file_ = QDir(folder_).filePath(QStringLiteral("sorvane_new.tmp"));
    signature_file_ = QDir(folder_).filePath(QStringLiteral("sorvane_new.p7s"));
    new_file_made_ = false;
    signature_made_ = false;
    stage_ = Stage::Program;

    const QUrl url(download_url);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        fail(QStringLiteral("The update address is not usable: %1").arg(download_url));
        return;
    }
    fetch(url, new_file_);
}

void SelfUpdater::fetch(const QUrl& url, const QString& target)
{
    target_.setFileName(target);
    written_ = 0;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", user_agent_ ? user_agent_().toUtf8() : QByteArray());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(transfer_timeout_ms);
    reply_ = network_->get(request);
    // Bounds what the network layer holds for us: the body goes to disk as it arrives.
    reply_->setReadBufferSize(4 * chunk_bytes);
    connect(reply_, &QNetworkReply::readyRead, this, &SelfUpdater::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &SelfUpdater::on_finished);
}

void SelfUpdater::on_ready_read()
{
    if (!reply_)
        return;
    // For a non-2xx answer the bytes are still read and discarded, so the bounded read buffer
    // keeps draining until the reply finishes.
    if (!is_success(reply_)) {
        // An error page is no update: nothing is created, and its body is dropped.
        while (reply_->bytesAvailable() > 0 && !reply_->read(chunk_bytes).isEmpty()) {
        }
        return;
    }
    copy_available();
}

// Opens the target on the first call, then writes what has arrived in chunks. False after a failure.
bool SelfUpdater::copy_available()
{
    // Opening only once data is accepted means an error page never truncates an existing file; the
    // made-flag is set only after the open succeeds, so fail removes nothing this attempt did not
    // create.
    if (!target_.isOpen()) {
        if (!target_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(QStringLiteral("The update cannot be saved beside the program: %1").arg(target_.errorString()));
            return false;
        }
        (stage_ == Stage::Program ? new_file_made_ : signature_made_) = true;
    }
    while (reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(chunk_bytes);
        if (chunk.isEmpty())
            break;
        if (target_.write(chunk) != chunk.size()) {
            fail(QStringLiteral("The update cannot be saved beside the program: %1").arg(target_.errorString()));
            return false;
        }
        written_ += chunk.size();
        // The signature is capped while it streams, so an oversized answer fails without being
        // stored whole; the program download has no such cap.
        if (stage_ == Stage::Signature && written_ > MAX_SIGNATURE_BYTES) {
            fail(QStringLiteral("The signature file is too large to be a signature"));
            return false;
        }
    }
    return true;
}

void SelfUpdater::on_finished()
{
    if (!reply_)
        return;
    // Checked before the status: a timeout, abort or broken connection ends the attempt here even
    // after a 2xx status.
    if (reply_->error() != QNetworkReply::NoError) {
        fail(reply_->errorString());
        return;
    }
    if (!is_success(reply_)) {
        fail(QStringLiteral("The server answered with status %1")
                 .arg(reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        return;
    }
    // Also creates the file for an empty body.
    if (!copy_available())
        return;
    // The network layer does not always report a connection that closed early; a body shorter
    // than announced is a cut download, whatever it says.
    const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    // The length is compared only for an unencoded body, since with an encoding such as gzip
    // Content-Length counts the encoded bytes while written_ counts decoded ones. With 1000
    // announced and 600 written the reason reads "600 of 1000 bytes".
    if (announced.isValid() && (encoding.isEmpty() || encoding == "identity") && written_ != announced.toLongLong()) {
        fail(QStringLiteral("The connection closed before the whole file arrived (%1 of %2 bytes)")
                 .arg(written_)
                 .arg(announced.toLongLong()));
        return;
    }
    const bool flushed = target_.flush();
    target_.close();
    if (!flushed || target_.error() != QFileDevice::NoError) {
        fail(QStringLiteral("The update cannot be saved beside the program: %1").arg(target_.errorString()));
        return;
    }
    drop_reply();

    if (stage_ == Stage::Program) {
        stage_ = Stage::Signature;
        fetch(QUrl(download_url_ + QStringLiteral(".p7s")), signature_file_);
        return;
    }

    stage_ = Stage::Verifying;
    // The result lives in a shared object captured by both lambdas, and the paths are copied in,
    // so the worker never reads this object's members.
    auto result = std::make_shared<SignatureCheck>();
    verifier_ = QThread::create([result, file = new_file_, signature = signature_file_] {
        *result = verify_code_signature(file, signature, QString::fromUtf8(UPDATE_PUBLISHER_NAME));
    });
    // The handler runs queued on this object's thread; the thread object is deleted later because
    // its finished signal is still being delivered.
    connect(verifier_, &QThread::finished, this, [this, result] {
        verifier_->deleteLater();
        verifier_ = nullptr;
        on_verified(*result);
    });
    verifier_->start();
}

void SelfUpdater::on_verified(const SignatureCheck& check)
{
    // The signature file is removed whatever the outcome; on failure fail also removes the
    // downloaded program.
    QFile::remove(signature_file_);
    if (!check.ok) {
        fail(check.reason);
        return;
    }
    hand_over();
}

void SelfUpdater::hand_over()
{
    const QString script = QDir(folder_).filePath(QString::fromUtf8(UPDATE_SCRIPT_NAME));
    QString error;
    if (!write_update_script(script, &error)) {
        fail(error);
        return;
    }
    if (!start_update_script(script, new_file_, executable_, &error)) {
        QFile::remove(script);
        fail(error);
        return;
    }
    stage_ = Stage::Idle;
    emit handed_over();
}

void SelfUpdater::fail(const QString& reason)
{
    drop_reply();
    target_.close();
    // An unverified or partial download is never left beside the program; a file from an
    // earlier run that this attempt did not touch stays as it is.
    if (new_file_made_)
        QFile::remove(new_file_);
    if (signature_made_)
        QFile::remove(signature_file_);
    stage_ = Stage::Idle;
    emit failed(reason);
}

void SelfUpdater::drop_reply()
{
    if (!reply_)
        return;
    // Disconnect before abort: abort emits finished, which would otherwise re-enter on_finished.
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
    reply_ = nullptr;
}

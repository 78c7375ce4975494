/*
 * A small HTTP/1.1 server for tests: a Listener on its own thread accepts each connection and
 * hands it to a Connection, which reads one request, records it, looks up the route by its decoded
 * path and streams the answer. The answer can come from memory or from a file with byte ranges,
 * and can be throttled, cut short, stalled or refused. Routes and recorded requests live in
 * TestHttpServer behind one mutex, because the test thread writes routes and reads requests while
 * the server thread looks up and records. Each connection answers once and then closes.
 */
#include "support/httpserver.h"

#include <QFile>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Codes not listed here still get a well-formed status line, with the phrase "Status".
QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Serves one request on one connection, then closes it.
class Connection final : public QObject
{
public:
    // The Connection is a child of its socket, so it is destroyed when the socket's deleteLater
    // runs after the peer disconnects.
    Connection(QTcpSocket* socket, TestHttpServer* server) : QObject(socket), socket_(socket), server_(server)
    {
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { on_read(); });
        QObject::connect(socket_, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        // A socket error only marks the connection done; later timer ticks and bytesWritten
        // signals then send nothing.
        QObject::connect(socket_, &QTcpSocket::errorOccurred, socket_, [this] { finish(); });
    }

private:
    void on_read()
    {
        // Only the first request on a connection is answered; bytes that arrive later are dropped.
        if (answered_)
            return;
        buffer_ += socket_->readAll();
        // Nothing is parsed until the blank line that ends the headers has arrived; a request body
        // is never read.
        const int end = buffer_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        answered_ = true;
        // Splitting on '\n' and then trimming each line also removes the '\r' of each CRLF.
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        HttpRequestRecord req;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        req.method = first.value(0);
        req.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            // A line without a name before its colon, or without any colon, is skipped; names are
            // lower-cased so that lookups such as "range" match any spelling.
            if (colon > 0)
                req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        server_->record(req);
        // The query is cut off and the rest percent-decoded before lookup, so "/a%20b.mp4?x=1"
        // finds the route "/a b.mp4".
        const QByteArray bare = req.path.left(req.path.indexOf('?') < 0 ? req.path.size() : req.path.indexOf('?'));
        respond(server_->lookup(QUrl::fromPercentEncoding(bare).toUtf8()), req);
    }

    void respond(const HttpResponse& r, const HttpRequestRecord& req)
    {
        response_ = r;
        // Refuse closes at once with no bytes sent; stall keeps the socket open and never writes,
        // so the client waits until its own timeout.
        if (r.refuse) {
            socket_->abort();
            return;
        }
        if (r.stall)
            return;
        qint64 total = r.body.size();
        if (!r.file_path.isEmpty()) {
            file_.setFileName(r.file_path);
            // An unreadable file turns the answer into a bare 404 with an empty body, dropping the
            // route's headers as well.
            if (!file_.open(QIODevice::ReadOnly)) {
                response_ = HttpResponse{};
                response_.status = 404;
                total = 0;
            } else {
                total = file_.size();
            }
        }
        int status = response_.status;
        qint64 start = 0, last = total - 1;
        const QByteArray range = req.headers.value("range");
        // Ranges are honoured only on a 200 answer. With a 1000-byte file, "bytes=100-199" gives
        // 206 with "bytes 100-199/1000" and 100 bytes; "bytes=100-" runs to byte 999; a start of
        // 1000 or more gives 416.
        if (status == 200 && range.startsWith("bytes=")) {
            const QList<QByteArray> se = range.mid(6).split('-');
            start = se.value(0).toLongLong();
            if (!se.value(1).isEmpty())
                last = qMin(se.value(1).toLongLong(), total - 1);
            // The end byte is clamped to the last byte of the file, so "bytes=900-5000" on 1000
            // bytes sends 900-999.
            status = start < total ? 206 : 416;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) + "\r\n";
        bool has_type = false;
        for (const auto& h : response_.headers) {
            head += h.first + ": " + h.second + "\r\n";
            has_type = has_type || h.first.toLower() == "content-type";
        }
        if (!has_type)
            head += "Content-Type: application/octet-stream\r\n";
        head += "Accept-Ranges: bytes\r\nConnection: close\r\n";
        if (status == 416) {
            head += "Content-Range: bytes */" + QByteArray::number(total) + "\r\nContent-Length: 0\r\n\r\n";
            remaining_ = 0;
        } else {
            if (status == 206)
                head += "Content-Range: bytes " + QByteArray::number(start) + '-' + QByteArray::number(last) + '/'
                        + QByteArray::number(total) + "\r\n";
            // For a full answer start is 0 and last is total - 1, so this is the whole size, and 0
            // for an empty body.
            remaining_ = last - start + 1;
            head += "Content-Length: " + QByteArray::number(remaining_) + "\r\n\r\n";
        }
        offset_ = start;
        socket_->write(head);
        // A HEAD answer keeps the Content-Length of the full answer but sends no body.
        if (req.method == "HEAD")
            remaining_ = 0;
        // A throttled answer is sent only from this timer: every 50 ms one twentieth of the rate,
        // so 256 KiB/s gives 13107 bytes a tick, and pump stays idle.
        if (response_.throttle_bytes_per_sec > 0) {
            auto* timer = new QTimer(this);
            QObject::connect(timer, &QTimer::timeout, this, [this] { send(response_.throttle_bytes_per_sec / 20); });
            timer->start(50);
        }
        pump();
    }

    void pump()
    {
        if (response_.throttle_bytes_per_sec > 0 || !answered_ || response_.stall)
            return;
        // At most about 1 MiB is kept queued in the socket; each bytesWritten signal calls pump
        // again for the next 256 KiB.
        if (socket_->bytesToWrite() < (1 << 20))
            send(256 * 1024);
    }

    void send(qint64 max)
    {
        if (done_)
            return;
        // cut_after counts body bytes across every send: with cut_after 1000 on a 2 MB body the
        // first send writes 1000 bytes, then the check below aborts.
        qint64 n = qMin(max, remaining_);
        if (response_.cut_after >= 0)
            n = qMin(n, response_.cut_after - sent_);
        if (n > 0) {
            QByteArray chunk;
            if (file_.isOpen()) {
                // The file is seeked on each chunk because offset_, not the file's own position,
                // tracks where the body stands.
                file_.seek(offset_);
                chunk = file_.read(n);
            } else {
                chunk = response_.body.mid(offset_, n);
            }
            socket_->write(chunk);
            offset_ += chunk.size();
            sent_ += chunk.size();
            remaining_ -= chunk.size();
        }
        // The connection is cut only when bytes are still due, so a cut_after at or past the
        // body's end still lets the answer finish normally.
        if (response_.cut_after >= 0 && sent_ >= response_.cut_after && remaining_ > 0) {
            socket_->flush();
            socket_->abort();
            finish();
            return;
        }
        // A graceful close after the last byte emits disconnected, which deletes the socket and
        // with it this Connection.
        if (remaining_ <= 0) {
            done_ = true;
            socket_->disconnectFromHost();
        }
    }

    void finish() { done_ = true; }

    QTcpSocket* socket_;
    TestHttpServer* server_;
    QByteArray buffer_;
    HttpResponse response_;
    QFile file_;
    qint64 offset_ = 0, remaining_ = 0, sent_ = 0;
    bool answered_ = false, done_ = false;
};

} // namespace

// Accepts on the server thread and wraps each descriptor in a socket owned by the listener, so
// deleting the listener also deletes open connections.
class Listener final : public QTcpServer
{
public:
    explicit Listener(TestHttpServer* server) : server_(server) {}

protected:
    void incomingConnection(qintptr fd) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        new Connection(socket, server_);
    }

private:
    TestHttpServer* server_;
};

// Port 0 lets the system pick a free port; the blocking call makes port_ valid before the
// constructor returns, and listen runs on the server thread where the listener now lives.
TestHttpServer::TestHttpServer()
{
    thread_.start();
    listener_ = new Listener(this);
    listener_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        listener_, [this] { listener_->listen(QHostAddress::LocalHost, 0); port_ = listener_->serverPort(); },
        Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer()
{
    // The listener must be deleted on its own thread, together with its sockets, before that
    // thread is stopped and joined.
    QMetaObject::invokeMethod(listener_, [this] { delete listener_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString TestHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void TestHttpServer::route(const QString& path, const HttpResponse& response)
{
    QMutexLocker lock(&mutex_);
    routes_.insert(path.toUtf8(), response);
}

// Called from the server thread for each request; it returns a copy taken under the lock, and
// unknown paths get a 404 with the body "not found".
HttpResponse TestHttpServer::lookup(const QByteArray& path) const
{
    QMutexLocker lock(&mutex_);
    auto it = routes_.constFind(path);
    if (it != routes_.cend())
        return *it;
    HttpResponse missing;
    missing.status = 404;
    missing.body = "not found";
    return missing;
}

void TestHttpServer::record(const HttpRequestRecord& request)
{
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}

QList<HttpRequestRecord> TestHttpServer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

// Matches paths the way routing does, without the query and percent-decoded; requests() copies the
// list, so the lock is not held during the loop.
QList<HttpRequestRecord> TestHttpServer::requests_for(const QString& path) const
{
    QList<HttpRequestRecord> out;
    for (const auto& r : requests()) {
        const QByteArray bare = r.path.left(r.path.indexOf('?') < 0 ? r.path.size() : r.path.indexOf('?'));
        if (QUrl::fromPercentEncoding(bare) == path)
            out.append(r);
    }
    return out;
}

void TestHttpServer::clear_requests()
{
    QMutexLocker lock(&mutex_);
    requests_.clear();
}

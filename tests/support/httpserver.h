#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

// What one route answers.
struct HttpResponse
{
    int status = 200;
    QByteArray body;              // served when file_path is empty
    QString file_path;            // a file served with Range support
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 throttle_bytes_per_sec = 0; // 0: as fast as loopback goes
    qint64 cut_after = -1;             // close the connection after this many body bytes
    bool stall = false;                // read the request, never answer
    bool refuse = false;               // close the connection at once, without an answer
};

struct HttpRequestRecord
{
    QByteArray method;
    QByteArray path; // with the query
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

// A small HTTP/1.1 server on 127.0.0.1 for tests, running on a thread of its own so that a
// test (or a child process) can block while it serves.
class TestHttpServer
{
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (path begins with "/").
    QString url(const QString& path) const;

    // Routes match the request path without its query, exactly. Unknown paths answer 404.
    void route(const QString& path, const HttpResponse& response);
    QList<HttpRequestRecord> requests() const;
    QList<HttpRequestRecord> requests_for(const QString& path) const;
    void clear_requests();

    // Used by the server thread.
    HttpResponse lookup(const QByteArray& path) const;
    void record(const HttpRequestRecord& request);

private:
    QThread thread_;
    class Listener* listener_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QHash<QByteArray, HttpResponse> routes_;
    QList<HttpRequestRecord> requests_;
};

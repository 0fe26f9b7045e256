#pragma once
// A catalogue server on 127.0.0.1 for the online catalogue's tests: it answers every request in
// the way the test sets and logs each request it reads.
#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

enum class TServerReply {
    Body,       // 200 with the body
    NotFound,   // 404 HTML page
    Unavailable, // 503 HTML page
    Stall,      // reads the request and answers nothing
    Half,       // headers and half the body, then nothing
    Short,      // headers promising more than the body, which ends with the connection
    Endless,    // headers without a length, then data for as long as the client reads
    Trickle     // headers promising a body, then one byte every 100 ms
};

class TLoopbackCatalogServer {
public:
    TLoopbackCatalogServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                sockets_.emplace_back(socket);
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    const qsizetype end = request->indexOf("\r\n\r\n");
                    if (end < 0 || request->isEmpty()) return;
                    Requests.push_back(request->left(end).toStdString());
                    request->clear();
                    Answer(*socket);
                });
            }
        });
    }
    ~TLoopbackCatalogServer() {
        for (const QPointer<QTcpSocket>& socket : sockets_)
            if (socket) socket->abort();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server_.serverPort()); }
    // A port on which nobody listens.
    static std::string ClosedHost() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return "127.0.0.1:" + std::to_string(port);
    }

    TServerReply Reply = TServerReply::Body;
    std::string Body;
    std::vector<std::string> Requests;

private:
    static QByteArray Response(const char* status, const QByteArray& body, qsizetype length) {
        return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + body;
    }
    void Answer(QTcpSocket& socket) {
        const QByteArray body = QByteArray::fromStdString(Body);
        const QByteArray page = "<html><body><h1>Error</h1><p>x=1231-0123456 283.390 +33.100 12 -3 14.567</p></body></html>";
        switch (Reply) {
        case TServerReply::Body: socket.write(Response("200 OK", body, body.size())); break;
        case TServerReply::NotFound: socket.write(Response("404 Not Found", page, page.size())); break;
        case TServerReply::Unavailable: socket.write(Response("503 Service Unavailable", page, page.size())); break;
        case TServerReply::Stall: return;
        case TServerReply::Half: socket.write(Response("200 OK", body.left(body.size() / 2), body.size())); return;
        case TServerReply::Short: socket.write(Response("200 OK", body.left(body.size() / 2), body.size())); break;
        case TServerReply::Endless: {
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            const QByteArray block(1 << 20, '7');
            QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [&socket, block] {
                while (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() < 4 * block.size())
                    if (socket.write(block) < 0) break;
            });
            socket.write(block);
            return;
        }
        case TServerReply::Trickle: {
            socket.write(Response("200 OK", {}, 100000));
            auto* drip = new QTimer(&socket);
            QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write("7"); });
            drip->start(100);
            return;
        }
        }
        socket.disconnectFromHost();
    }

    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> sockets_;
};

/*
 * Acts as an MPRIS media panel for the tests: it sends calls to one player over D-Bus and looks
 * through the signals received from it. get, set and metadata all go through call, which keeps the
 * event loop running until the answer arrives. The constructor subscribes before any call can be
 * made, so signals caused by a call are not missed.
 */
#include "MprisClient.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>
#include <atomic>

namespace quorvi::test {

QDBusConnection privateSessionConnection() {
    static std::atomic<int> serial{0};
    // Qt returns the existing connection when a name is reused, so the counter gives each client
    // its own: mpris-client-1, then mpris-client-2.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("mpris-client-%1").arg(++serial));
}

MprisClient::MprisClient(QString busName)
    : bus(privateSessionConnection()), _busName(std::move(busName)) {
    // An empty service name accepts any sender; path and interface do the filtering. Both signals
    // share one slot taking the whole message, and the member name tells them apart later.
    bus.connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                SLOT(received(QDBusMessage)));
    bus.connect(QString(), kPath, kPlayer, QStringLiteral("Seeked"), this,
                SLOT(received(QDBusMessage)));
}

MprisClient::~MprisClient() {
    // Qt keeps a named connection open until it is disconnected by name, even after the object is
    // gone.
    QDBusConnection::disconnectFromBus(bus.name());
}

QDBusMessage MprisClient::call(const QString& interface, const QString& method,
                               const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(_busName, kPath, interface, method);
    message.setArguments(args);
    // Asynchronous because the player may live in this same thread, where a blocking call would
    // keep it from answering.
    QDBusPendingCall pending = bus.asyncCall(message, kWaitMs);
    // Waits twice the call's own timeout, so a silent player ends as a D-Bus error with a message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, kWaitMs * 2));
    EXPECT_FALSE(pending.isError())
        << method.toStdString() << ": " << pending.error().message().toStdString();
    return pending.reply();
}

QVariant MprisClient::get(const QString& interface, const QString& property) {
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, property});
    // The property arrives wrapped in a D-Bus variant. With no arguments in the reply, value(0)
    // leads to an invalid QVariant.
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

void MprisClient::set(const QString& property, const QVariant& value) {
    call(kProperties, QStringLiteral("Set"),
         {kPlayer, property, QVariant::fromValue(QDBusVariant(value))});
}

QVariantMap MprisClient::metadata() {
    // The nested map arrives still marshalled, so it needs qdbus_cast.
    return qdbus_cast<QVariantMap>(get(kPlayer, QStringLiteral("Metadata")));
}

std::vector<QVariantMap> MprisClient::changes() const {
    std::vector<QVariantMap> all;
    for (const QDBusMessage& m : messages) {
        if (m.member() == QStringLiteral("PropertiesChanged")) {
            // Argument 0 is the interface and argument 1 the changed values.
            EXPECT_EQ(m.arguments().value(0).toString(), kPlayer);
            all.push_back(qdbus_cast<QVariantMap>(m.arguments().value(1)));
        }
    }
    return all;
}

bool MprisClient::waitForChangeOf(const QString& property) const {
    return QTest::qWaitFor(
        [&] {
            // Changes from before this call count too.
            for (const QVariantMap& c : changes()) {
                if (c.contains(property)) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
}

std::vector<qlonglong> MprisClient::seeks() const {
    std::vector<qlonglong> all;
    for (const QDBusMessage& m : messages) {
        if (m.member() == QStringLiteral("Seeked")) {
            // Positions are in microseconds.
            all.push_back(m.arguments().value(0).toLongLong());
        }
    }
    return all;
}

}  // namespace quorvi::test

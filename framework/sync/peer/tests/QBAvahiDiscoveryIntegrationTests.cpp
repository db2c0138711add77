/*
 * Checks service discovery against a real Avahi daemon, from publishing to withdrawal.
 * PrivateAvahiDaemon starts a private bus, points DBUS_SYSTEM_BUS_ADDRESS at it and runs the
 * daemon in its own network namespace. The test then publishes a server, looks it up once with
 * avahi-browse and once with QBTCPClient, and lets ResolveRecorder catch the resolved service. The
 * daemon has to be started before server and client touch Bonjour, and it has to outlive them.
 */
#include "PeerTestSupport.h"

#include "sync/peer/QBTCPClient.h"

#include "platform/QBUserDefaults.h"

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// An Avahi daemon of the test's own: a private system bus, and a network namespace
// whose one veth interface carries the multicast traffic.
class PrivateAvahiDaemon {
public:
    // Returns the first obstacle as text for the skip message, or an empty string when the test
    // can run.
    static QString missingRequirement()
    {
        if (geteuid() != 0)
            return QStringLiteral("needs root (network namespace)");
        for (const char* tool : {"avahi-daemon", "avahi-browse", "dbus-daemon", "unshare", "ip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                    .isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
        return {};
    }

    bool start()
    {
        previousBus_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        const QString socket = folder_.filePath(QStringLiteral("bus"));
        writeFile(QStringLiteral("bus.conf"),
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type>"
                  "<listen>unix:path=" + socket.toUtf8() + "</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                  "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
        writeFile(QStringLiteral("avahi.conf"),
                  "[server]\nallow-interfaces=v0\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=yes\n");
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + folder_.filePath(QStringLiteral("bus.conf"))});
        // The socket file appears when the bus begins to listen, so the daemon is not started
        // against a bus that is not there yet.
        if (!bus_.waitForStarted() || !waitForNetwork([&] { return QFile::exists(socket); }, 5000))
            return false;
        // Set before the daemon starts, because a child process gets its copy of the environment
        // at that moment. The code under test in this process reads the same variable.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket.toUtf8());
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        // v0 and v1 are the two ends of one virtual cable, and v0 has a carrier only while v1 is
        // up. The bus stays reachable from the new namespace because its socket is a path in the
        // file system. exec replaces the shell, so the process that the destructor terminates is
        // the daemon itself.
        daemon_.start(QStringLiteral("unshare"),
                      {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("ip link set lo up && ip link add v0 type veth peer name v1 && ip link set v1 up"
                                      " && ip link set v0 multicast on up && ip addr add 10.77.0.1/24 dev v0"
                                      " && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f %1")
                           .arg(folder_.filePath(QStringLiteral("avahi.conf")))});
        QByteArray log;
        return daemon_.waitForStarted() && waitForNetwork([&] {
                   // Output arrives in pieces and is gathered, since the ready line could be split
                   // between two reads.
                   log += daemon_.readAll();
                   return log.contains("Server startup complete");
               }, 10000);
    }

    ~PrivateAvahiDaemon()
    {
        // The daemon goes before the bus it is connected to. Each has three seconds to end by
        // itself before it is killed.
        for (QProcess* process : {&daemon_, &bus_})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000))
                    process->kill();
                process->waitForFinished(3000);
            }
        // Null means the variable was not set at all, which differs from set but empty.
        if (previousBus_.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", previousBus_);
    }

    // What avahi-browse resolves for the type, one parsable line per service.
    QByteArray browse(const QString& type)
    {
        QProcess browser;
        // -r resolves, -p separates the fields with semicolons and -t exits after the current
        // list, so the process ends by itself and a caller polls by calling again.
        browser.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rpt"), type});
        waitForNetwork([&] { return browser.state() == QProcess::NotRunning; }, 10000);
        return browser.readAllStandardOutput();
    }

private:
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    QTemporaryDir folder_;
    QProcess bus_, daemon_;
    QByteArray previousBus_;
};

struct ResolveRecorder : QBTCPClientDelegate {
    std::optional<QBNetService> created;
    int willResolve = 0;
    void clientDidCreateConnection(QBTCPClient*, const std::shared_ptr<QBTCPConnection>& connection,
                                   const QBNetService& service) override
    {
        created = service;
        // The test wants the resolved service and no conversation, so the connection is dropped at
        // once.
        connection->invalidate();
    }
    void clientWillTryToResolveNetService(QBTCPClient*, const QBNetService&) override { ++willResolve; }
};

} // namespace

TEST(QBAvahiDiscoveryIntegrationTest, PublishedServiceIsBrowsedAndResolvedThroughAvahi)
{
    const QString missing = PrivateAvahiDaemon::missingRequirement();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Avahi integration test skipped: " << missing.toStdString();
    // Declared before server and client, so the private bus is still there when they are
    // destroyed.
    PrivateAvahiDaemon daemon;
    ASSERT_TRUE(daemon.start());

    QBTCPServer server(0);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.enableBonjour(QStringLiteral("Budget"), QStringLiteral("zdb")));
    EXPECT_TRUE(server.name().startsWith(QStringLiteral("Budget (")));
    QByteArray listed;
    ASSERT_TRUE(waitForNetwork([&] {
        listed = daemon.browse(QStringLiteral("_zdb._tcp"));
        // The semicolons make the port match as a whole field: port 808 is not found in ";8080;".
        return listed.contains(";" + QByteArray::number(server.port()) + ";");
    }, 15000)) << listed.toStdString();
    // The escapes are decimal character codes, 32 for the space and 40 for the parenthesis.
    EXPECT_TRUE(listed.contains("Budget\\032\\040")) << listed.toStdString(); // "Budget (" as avahi-browse escapes it

    QTemporaryDir settings;
    QBUserDefaults defaults(settings.filePath(QStringLiteral("d.ini")));
    ResolveRecorder recorder;
    QBTCPClient client(&defaults);
    client.setDelegate(&recorder, nullptr);
    client.setProtocol(QStringLiteral("zdb"));
    ASSERT_TRUE(waitForNetwork([&] { return !client.netServices().isEmpty(); }, 15000));
    EXPECT_EQ(client.netServices()[0].name, server.name());
    client.createConnection(client.netServices()[0]);
    ASSERT_TRUE(waitForNetwork([&] { return recorder.created.has_value(); }, 10000));
    EXPECT_EQ(recorder.willResolve, 1);
    EXPECT_EQ(recorder.created->port, quint16(server.port()));
    // This is the address start() gave to v0, so the answer came through the private daemon and
    // not from another network interface.
    EXPECT_EQ(recorder.created->addresses.value(0), QHostAddress(QStringLiteral("10.77.0.1")));

    server.disableBonjour();
    // The client is still browsing here, so the withdrawal has to reach it as a removal from its
    // list.
    EXPECT_TRUE(waitForNetwork([&] { return client.netServices().isEmpty(); }, 15000));
    settleNetwork();
}
